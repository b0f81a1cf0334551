// Recordings the command-line tests write, and the CSV they read back.
#pragma once

#include "../native/NativeFixtures.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::test {

// A native file of one block, name, in pA, whose traces hold the samples
// in single precision every intervalUs.
inline std::string WriteFloatTraces(const TempDir& dir, const std::string& file,
                                    const std::string& name,
                                    const std::vector<std::vector<float>>& traces,
                                    std::int32_t intervalUs) {
    NativeBytes bytes;
    bytes.Raw("RDT2").Byte('1').Int32(1);
    bytes.String(name).Ext(-100).Ext(100).String("pA").String("ms").String("");
    bytes.Int32(static_cast<std::int32_t>(traces.size()));
    for (const std::vector<float>& samples : traces) {
        bytes.Double(0).String("").Byte(1).Single(1);
        bytes.Byte(1).Int32(static_cast<std::int32_t>(samples.size()));
        for (const float v : samples)
            bytes.Single(v);
        bytes.Int32(1).Int32(intervalUs).Int32(static_cast<std::int32_t>(samples.size())).EmptyParams();
    }
    bytes.Int32(0).Int32(0).Single(0).Single(0).Single(1).Single(1);
    bytes.Single(0).Single(1).Single(0).Single(0).Byte(0).Byte(0);
    const std::string path = dir.File(file);
    WriteFileBytes(path, bytes.Bytes);
    return path;
}

// The rows after the header of a run's CSV, as fields (a trailing comma
// ends with an empty field).
inline std::vector<std::vector<std::string>> CsvRows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            fields.push_back(cell);
        if (!line.empty() && line.back() == ',')
            fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

} // namespace velmora::test
