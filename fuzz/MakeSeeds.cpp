// Writes the fuzzers' seed corpora with the builders the tests use: ABF
// files from the ABF writer, native files and LZSS streams from the saver's
// writer and encoder.
#include "Abf2Writer.h"
#include "AbfWriter.h"
#include "LzssEncoder.h"
#include "NativeWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace velmora;

namespace {

// Opens with truncation, so a rerun into the same folder replaces each seed instead of appending
// to it.
void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

double Wave(int e, int p, std::int64_t i) {
    return static_cast<double>((e * 131 + p * 17 + i * 7) % 4000 - 2000);
}

} // namespace

int main(int argc, char** argv) {
    // Exit status 2 marks a wrong command line, as opposed to a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    // Each corpus gets its own subfolder, and existing folders are left as they are.
    for (const char* sub : {"abf", "native", "lzss", "screen", "tida", "pulse", "frames", "settings"})
        std::filesystem::create_directories(root + "/" + sub);

    abf::TAbfSpec one;
    one.Episodes = 2;
    one.SamplesPerEpisode = 64;
    one.Version = 1.3f;
    // Each later ABF spec copies an earlier one and changes only the fields it tests, so every
    // seed differs from its base in one respect.
    Save(root + "/abf/one-channel-short-header.abf", abf::BuildAbf(one, Wave));
    abf::TAbfSpec two = one;
    two.Version = 1.83f;
    two.Sequence = {0, 2};
    two.SecondInterval = 200;
    two.ClockChange = 40;
    two.Channels[2].TelegraphEnable = 1;
    two.Channels[2].TelegraphGain = 5;
    Save(root + "/abf/two-channels-long-header.abf", abf::BuildAbf(two, Wave));
    abf::TAbfSpec floats = one;
    floats.DataFormat = 1;
    Save(root + "/abf/float-samples.abf", abf::BuildAbf(floats, Wave));
    // Cut in the middle of a frame of the second episode: the truncation
    // report.
    abf::TAbfSpec cut = two;
    // With two channels of 64 samples, 128 samples fill the first episode. Another 20 samples are
    // ten frames of the second, and the last single sample splits the eleventh frame. That makes
    // 149 in all.
    cut.WrittenSamples = 2 * 64 + 2 * 10 + 1;
    Save(root + "/abf/truncated-mid-frame.abf", abf::BuildAbf(cut, Wave));
    // 2^31 - 1 episodes announced, 4096 one-sample episodes of two channels
    // stored: the per-episode budget.
    abf::TAbfSpec tiny = one;
    // Two channels of one sample each make every stored episode a single frame.
    tiny.Sequence = {0, 1};
    tiny.Episodes = 4096;
    tiny.SamplesPerEpisode = 1;
    tiny.EpisodesField = 2147483647;
    Save(root + "/abf/one-sample-episodes.abf", abf::BuildAbf(tiny, Wave));

    // Version-2 files: each operation mode, float samples, telegraphs, the
    // synch array (both time units), tags, and one cut inside its data.
    const auto wave2 = [](int e, int p, std::int64_t i) { return Wave(e, p, i); };
    // Channel 1 is given ADC number 3, its own name and a telegraph. That way its physical channel
    // number differs from its position in the list.
    abf::TAbf2Spec episodic;
    episodic.Channels.resize(2);
    episodic.Channels[1].AdcNumber = 3;
    episodic.Channels[1].Name = "IN 3";
    episodic.Channels[1].TelegraphEnable = 1;
    episodic.Channels[1].TelegraphGain = 5;
    episodic.Episodes = 3;
    episodic.SamplesPerEpisode = 64;
    // Three synch entries, one per episode, to match Episodes = 3.
    episodic.Synch = {{0, 128}, {1000, 128}, {2000, 128}};
    episodic.Tags = {{500, "tag"}};
    Save(root + "/abf/abf2-episodic.abf", abf::BuildAbf2(episodic, wave2));
    abf::TAbf2Spec gapFree = episodic;
    gapFree.OperationMode = 3;
    // Gap-free mode is written with no synch array at all.
    gapFree.Synch.clear();
    gapFree.DataFormat = 1;
    Save(root + "/abf/abf2-gap-free-float.abf", abf::BuildAbf2(gapFree, wave2));
    abf::TAbf2Spec variable = episodic;
    variable.OperationMode = 1;
    variable.SynchTimeUnit = 0;
    // Start times differ from the episodic seed and one entry has 0 as its second field, with
    // SynchTimeUnit set to 0 for the other time unit.
    variable.Synch = {{10, 40}, {300, 0}, {900, 90}};
    Save(root + "/abf/abf2-variable-length.abf", abf::BuildAbf2(variable, wave2));
    abf::TAbf2Spec fixed = episodic;
    fixed.OperationMode = 2;
    // 100/3 has no exact float value, so the reader meets a non-round interval.
    fixed.SequenceInterval = 100.0f / 3;
    Save(root + "/abf/abf2-fixed-length.abf", abf::BuildAbf2(fixed, wave2));
    abf::TAbf2Spec cut2 = episodic;
    // 128 samples are the first two-channel episode and 41 more end inside the second. The odd
    // count also splits a frame. The trailing sections are omitted as well.
    cut2.WrittenSamples = 128 + 41;
    cut2.WriteTrailingSections = false;
    Save(root + "/abf/abf2-truncated.abf", abf::BuildAbf2(cut2, wave2));

    TBlock block;
    block.Name = "seed";
    block.Comment.SetText("a\r\nb\r\n");
    // Three traces of 32 samples. Trace 1 stores single-precision values. Trace 2 gets per-sample
    // times and no segment, so its path through the writer differs from the other two.
    for (int t = 0; t < 3; ++t) {
        TTrace* trace = block.Add(
            std::make_unique<TTrace>(32, t == 2 ? -1 : 1, t == 1 ? dtSingle : dtSmallInt));
        for (int i = 0; i < 32; ++i) {
            trace->Put(i, Wave(t, 0, i));
            if (t == 2)
                trace->SetSampleTime(i, i * 0.1L);
        }
        if (t != 2)
            trace->SetSegment(0, {100, 32});
        trace->Params.Add(t);
    }
    // The same block is written twice, plain and compressed, so both native layouts are seeded.
    for (bool compress : {false, true}) {
        TMemoryStream out;
        native::WriteNative(out, {&block}, compress);
        Save(root + (compress ? "/native/compressed.vmr" : "/native/plain.vmr"), out.Bytes());
        // Without its first 5 bytes, the compressed native file seeds the LZSS fuzzer with a
        // stream from the saver's own encoder.
        if (compress)
            Save(root + "/lzss/native-body.lzss",
                 std::vector<std::uint8_t>(out.Bytes().begin() + 5, out.Bytes().end()));
    }
    // Repeated words, a run of zeros and a repeating pattern give the encoder matches of several
    // kinds to emit.
    const std::string text =
        "electrophysiology electrophysiology 0000000000000000000000 abcabcabcabc";
    Save(root + "/lzss/text.lzss",
         lzss::Compress(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Two Screen records: samples, interval, parameters, time and comment.
    std::vector<std::uint8_t> records(2 * 1082, 0);
    // Each record is 1082 bytes and the records lie back to back. Strings are written as a length
    // byte followed by that many characters: 8 then "10:30:15", and 4 then "cell".
    for (int r = 0; r < 2; ++r) {
        std::uint8_t* p = records.data() + r * 1082;
        // Only the low byte of each of the 501 two-byte samples is set, cut to 8 bits. For
        // example, i=300 stores 44.
        for (int i = 0; i < 501; ++i)
            p[2 * i] = static_cast<std::uint8_t>(i);
        p[1002] = 100;
        p[1006 + 2 * 13] = 4;
        p[1006 + 2 * 22] = 26;
        p[1052] = 8;
        std::memcpy(p + 1053, "10:30:15", 8);
        p[1061] = 4;
        std::memcpy(p + 1062, "cell", 4);
    }
    Save(root + "/screen/two-records.dt", records);

    // A WinTida file: two channels, eight points, two sweeps.
    std::vector<std::uint8_t> tida(512 + 2 * 128, 0);
    tida[0] = 2;
    tida[2] = 8;
    tida[8] = 2;
    std::memcpy(tida.data() + 18, "10000", 5);
    const std::string header = "cal.dat|x|12:30:05|00:10:00|cell 3";
    // The field is blank-filled first, so the bytes after the header text are spaces, not zeros.
    std::memset(tida.data() + 245, ' ', 254);
    std::memcpy(tida.data() + 245, header.data(), header.size());
    // Ten bytes from 501 end at 511, just before the block at 512.
    std::memcpy(tida.data() + 501, "TIDA HD90D", 10);
    // A length byte 2 followed by "pA", the same length-prefixed form as in the Screen records.
    tida[512 + 20] = 2;
    std::memcpy(tida.data() + 512 + 21, "pA", 2);
    // 2 channels × 8 points × 2 sweeps = 32 two-byte samples. The low byte is n*3 and the high
    // byte is 0, so the file grows from 768 to 832 bytes.
    for (int n = 0; n < 2 * 8 * 2; ++n) {
        tida.push_back(static_cast<std::uint8_t>(n * 3));
        tida.push_back(0);
    }
    Save(root + "/tida/two-channels.tda", tida);
    // One channel of one sweep of 221 points: exactly one Screen record
    // long, offered to the Screen fuzzer too (it must refuse it).
    std::vector<std::uint8_t> oneRecord(tida.begin(), tida.begin() + 512 + 128);
    oneRecord[0] = 1;
    oneRecord[2] = 221;
    oneRecord[8] = 1;
    for (int n = 0; n < 221; ++n) {
        oneRecord.push_back(static_cast<std::uint8_t>(n));
        oneRecord.push_back(0);
    }
    Save(root + "/tida/one-screen-record.tda", oneRecord);
    // The same bytes go into the Screen corpus under a Screen file suffix.
    Save(root + "/screen/tida-one-record.dat", oneRecord);

    // A Pulse tree: root, group, series, one sweep whose data point into
    // the file itself.
    std::vector<std::uint8_t> tree;
    // Appends v in host byte order.
    auto put32 = [&](std::int32_t v) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
        tree.insert(tree.end(), b, b + 4);
    };
    // A record is `size` zero bytes followed by its child count.
    auto record = [&](std::size_t size, std::int32_t children) {
        tree.resize(tree.size() + size, 0);
        put32(children);
    };
    // After the 4-byte tag come a level count of 4 and the four record sizes. That is 24 bytes, so
    // the root record starts at offset 24.
    tree.insert(tree.end(), {'e', 'e', 'r', 'T'});
    put32(4);
    for (std::int32_t size : {4, 106, 398, 194})
        put32(size);
    record(4, 1);
    tree[24] = 8; // version
    record(106, 1);
    record(398, 1);
    // The sweep starts at 24 + 8 + 110 + 402 = 544, after the root, group and series records with
    // their child counts.
    const std::size_t sweep = tree.size();
    record(194, 0);
    // 16 points at offset 0 make the sweep's data the first 32 bytes of this same file.
    const std::int32_t points = 16, offset = 0;
    std::memcpy(tree.data() + sweep + 36, &points, 4);
    std::memcpy(tree.data() + sweep + 40, &offset, 4);
    Save(root + "/pulse/one-sweep.pul", tree);

    // A format line, a comment line, two frame lines and an end line whose 2 matches the frame
    // count.
    const std::string frames =
        "Velmora Frames 1\n# type left right invert extremum-width shift-bounds-by store\n"
        "frame Mean 1 3 0 0 -1 1\nframe Maximum 0.5 2.25 1 0 -1 0\nend 2\n";
    Save(root + "/frames/two-frames.frs", std::vector<std::uint8_t>(frames.begin(), frames.end()));
    // The settings seed quotes a value with blanks, lists two readers, and includes a window
    // placement and a Pulse section. These are the sections the settings fuzzer reads back.
    const std::string settings = "[TMainForm]\nBoxer_MarkChar=\" * \"\nDataStore_SaveMemory=True\n"
                                 "[TMainForm.DataStore_Readers]\nCount=2\nItem0=rdabf.dlr\nItem1=pulse.dlr\n"
                                 "[Windows Placement]\nTMainForm=0,1,-1,-1,10,10,800,600\n"
                                 "[HEKA Pulse 7]\nReadParams=1,0,1\nMeasure Units=mV|pA|\n";
    Save(root + "/settings/typical.INI", std::vector<std::uint8_t>(settings.begin(), settings.end()));
    return 0;
}
