// The class library: pointer, string and owning lists, memory and file streams.
#include "CoreTestHelpers.h"
#include "TestSupport.h"
#include "qelClasses.h"
#include "qelTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velmora;
using velmora::test::ErrorText;
using velmora::test::ReadFileText;
using velmora::test::TempDir;
using velmora::test::WriteFileBytes;

namespace {

// Copies the strings out, so a whole list can be compared in one assertion.
std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Strings(i));
    return lines;
}

// An item of an owning list that records, when it is freed, its id and how
// many items the list still showed.
struct Tracked {
    // Holds a reference to the owning list so that the destructor can log the list's Count at the
    // moment the item is freed. That count shows whether the list drops an item before or after
    // freeing it.
    Tracked(int id, const TOwnedList<Tracked>& list, std::vector<std::pair<int, int>>& log)
        : Id(id), List(list), Log(log) {}
    ~Tracked() { Log.emplace_back(Id, List.Count()); }
    int Id;
    const TOwnedList<Tracked>& List;
    std::vector<std::pair<int, int>>& Log;
};

// The items' ids in list order, for comparing a whole list at once.
std::vector<int> Ids(const TOwnedList<Tracked>& list) {
    std::vector<int> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(list.Items(i)->Id);
    return ids;
}

// Sizes the buffer from Remaining and then reads exactly that much with ReadBuffer, so it returns
// everything from the current position to the end.
std::string ReadAll(TStream& stream) {
    std::string text(static_cast<std::size_t>(stream.Remaining()), '\0');
    stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    return text;
}

} // namespace

// ---- lists ---------------------------------------------------------------------------

TEST(StringList, EditingKeepsEachObjectWithItsString) {
    // Its address travels as the object of a string, and it must stay with that string through
    // Insert, Move, Delete and the setters.
    int object = 0;
    TStringList list;
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.AddObject("b", &object), 1);
    list.Insert(0, "z");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"z", "a", "b"}));
    EXPECT_EQ(list.IndexOf("b"), 2);
    // IndexOf compares case-sensitively, so "B" does not find "b".
    EXPECT_EQ(list.IndexOf("B"), -1);
    // Move(0, 2) takes the item at 0 and places it at index 2, turning z,a,b into a,b,z.
    list.Move(0, 2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "z"}));
    EXPECT_EQ(list.Objects(1), &object);
    list.Delete(0);
    list.SetStrings(1, "y");
    list.SetObjects(1, &object);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"b", "y"}));
    EXPECT_EQ(list.Objects(1), &object);
}

// Every call in this table must throw and leave the two-item list as it was. Insert at index 2
// would append and is valid, but 3 is not; Move refuses a destination equal to Count.
TEST(StringList, BadIndicesRaiseTheListError) {
    const struct {
        const char* Expected;
        std::function<void(TStringList&)> Call;
    } cases[] = {
        {"List index out of bounds (2)", [](TStringList& l) { l.Strings(2); }},
        {"List index out of bounds (-1)", [](TStringList& l) { l.Objects(-1); }},
        {"List index out of bounds (2)", [](TStringList& l) { l.SetStrings(2, "x"); }},
        {"List index out of bounds (2)", [](TStringList& l) { l.Delete(2); }},
        {"List index out of bounds (3)", [](TStringList& l) { l.Insert(3, "x"); }},
        {"List index out of bounds (2)", [](TStringList& l) { l.Move(0, 2); }},
        {"List index out of bounds (5)", [](TStringList& l) { l.Move(5, 0); }},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.Add("a");
        list.Add("b");
        EXPECT_EQ(ErrorText<EListError>([&] { c.Call(list); }), c.Expected);
        EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
    }
}

TEST(StringList, TextJoinsWithCrLfAndSplitsOnAnyLineBreak) {
    TStringList list;
    list.Add("a");
    list.Add("");
    list.Add("b");
    // Text puts CRLF after every line, including the last one.
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");

    const struct {
        const char* Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
        list.SetText(c.Text);
        EXPECT_EQ(Lines(list), c.Lines);
    }
    // Text followed by SetText reproduces a list that holds an empty line, compared with
    // operator==.
    list.SetText("x\r\n\r\ny");
    TStringList copy;
    copy.SetText(list.Text());
    EXPECT_TRUE(copy == list);
}

// Each item logs a Count of 0 when it is freed, so Clear empties the list first and then frees the
// items from first to last.
TEST(OwnedList, ClearFreesFirstToLastFromAnEmptiedList) {
    std::vector<std::pair<int, int>> log;
    TOwnedList<Tracked> list;
    for (int id : {1, 2, 3})
        list.Add(std::make_unique<Tracked>(id, list, log));
    list.Clear();
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(OwnedList, DeleteFreesExtractHandsBackInsertAndMovePlace) {
    std::vector<std::pair<int, int>> log;
    {
        TOwnedList<Tracked> list;
        for (int id : {1, 2, 3})
            list.Add(std::make_unique<Tracked>(id, list, log));
        // Insert(1) places the new item before the one that was at index 1.
        list.Insert(1, std::make_unique<Tracked>(4, list, log));
        EXPECT_EQ(Ids(list), (std::vector<int>{1, 4, 2, 3}));
        // Move(0, 3) takes 1 from the front and puts it last: 1,4,2,3 becomes 4,2,3,1.
        list.Move(0, 3);
        EXPECT_EQ(Ids(list), (std::vector<int>{4, 2, 3, 1}));
        EXPECT_EQ(list.IndexOf(list.Last()), 3);
        // Extract takes the item out without freeing it and hands ownership to the caller, which
        // the empty log confirms.
        std::unique_ptr<Tracked> taken = list.Extract(1);
        EXPECT_EQ(taken->Id, 2);
        EXPECT_TRUE(log.empty());
        list.Delete(0);
        // Item 4 logs a count of 2 while the list held 4,3,1. Delete therefore removes the item
        // from the list before freeing it.
        EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{4, 2}}));
        EXPECT_EQ(Ids(list), (std::vector<int>{3, 1}));
        EXPECT_EQ(list.IndexOf(taken.get()), -1);
        // The log is cleared so that only the destructions at the end of the scope are recorded.
        log.clear();
    }
    // "taken" goes first (declared last), then the list's items in order.
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{2, 2}, {3, 0}, {1, 0}}));
}

TEST(OwnedList, BadIndicesRaiseTheListError) {
    std::vector<std::pair<int, int>> log;
    TOwnedList<Tracked> list;
    // On an empty list, Last reports the index it tried, -1. Delete at 0 and Insert at 1 both
    // fail, and the failed Insert adds nothing.
    EXPECT_EQ(ErrorText<EListError>([&] { list.Last(); }), "List index out of bounds (-1)");
    EXPECT_EQ(ErrorText<EListError>([&] { list.Delete(0); }), "List index out of bounds (0)");
    EXPECT_EQ(
        ErrorText<EListError>([&] { list.Insert(1, std::make_unique<Tracked>(9, list, log)); }),
        "List index out of bounds (1)");
    EXPECT_EQ(list.Count(), 0);
}

TEST(PointerList, AddInsertRemove) {
    int a = 0, b = 0, c = 0;
    TList list;
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    // After this call the list is c,a,b, so b sits at 2 and a at 1.
    list.Insert(0, &c);
    EXPECT_EQ(list.Items(0), &c);
    EXPECT_EQ(list.IndexOf(&b), 2);
    // Remove returns the index the item had, or -1 when it was not there.
    EXPECT_EQ(list.Remove(&a), 1);
    EXPECT_EQ(list.Remove(&a), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(ErrorText<EListError>([&] { list.Items(2); }), "List index out of bounds (2)");
    EXPECT_EQ(ErrorText<EListError>([&] { list.Insert(3, &a); }), "List index out of bounds (3)");
}

// ---- streams ----------------------------------------------------------------------------

TEST(MemoryStream, ReadDeliversWhatIsThereAndSeekClamps) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    EXPECT_EQ(stream.Position(), 6);
    EXPECT_EQ(stream.Size(), 6);

    char buffer[10] = {};
    // Read returns only the bytes available, here 4 of 10. At the end it returns 0, and a negative
    // count also gives 0.
    EXPECT_EQ(stream.Seek(2, TSeekOrigin::soBeginning), 2);
    EXPECT_EQ(stream.Read(buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    EXPECT_EQ(stream.Read(buffer, 10), 0);
    EXPECT_EQ(stream.Read(buffer, -3), 0);
    // soEnd counts from the size, so 6 - 2 = 4. soCurrent adds 1 to get 5, and a seek before the
    // start clamps to 0.
    EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 4);
    EXPECT_EQ(stream.Seek(1, TSeekOrigin::soCurrent), 5);
    EXPECT_EQ(stream.Remaining(), 1);
    EXPECT_EQ(stream.Seek(-100, TSeekOrigin::soBeginning), 0);

    // A position past the end is accepted, after which Remaining is 0 and reads return nothing.
    stream.SetPosition(20);
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    stream.SetPosition(4);
    // ReadBuffer needs the full count, so asking for 3 with 2 bytes left throws EReadError. A zero
    // count does not throw.
    EXPECT_EQ(ErrorText<EReadError>([&] { stream.ReadBuffer(buffer, 3); }), "Stream read error");
    stream.ReadBuffer(buffer, 0);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
    // Writing at position 4 of a 2-byte stream fills positions 2 and 3 with zeros. Writing inside
    // the data afterwards overwrites in place and keeps the size.
    TMemoryStream stream(std::vector<std::uint8_t>{1, 2});
    stream.SetPosition(4);
    stream.WriteBuffer("\x09", 1);
    EXPECT_EQ(stream.Bytes(), (std::vector<std::uint8_t>{1, 2, 0, 0, 9}));
    stream.SetPosition(1);
    stream.WriteBuffer("\x07", 1);
    EXPECT_EQ(stream.Bytes(), (std::vector<std::uint8_t>{1, 7, 0, 0, 9}));
}

TEST(FileStream, CreateWriteAndReadBack) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    // The old content is longer than what follows, so the final size of 6 shows that fmCreate
    // truncated the file.
    WriteFileBytes(path, {'o', 'l', 'd', '-', 'c', 'o', 'n', 't', 'e', 'n', 't'});
    {
        TFileStream out(path, fmCreate); // truncates
        out.WriteBuffer("abcdef", 6);
        EXPECT_EQ(out.FileName(), path);
    }
    {
        // fmOpenReadWrite keeps the existing bytes and overwrites positions 1 and 2 in place.
        TFileStream inOut(path, fmOpenReadWrite);
        inOut.SetPosition(1);
        inOut.WriteBuffer("XY", 2);
    }
    TFileStream in(path, fmOpenRead);
    EXPECT_EQ(in.Size(), 6);
    EXPECT_EQ(ReadAll(in), "aXYdef");
    char c = 0;
    // ReadAll left the position at the end, so a further Read returns 0.
    EXPECT_EQ(in.Read(&c, 1), 0);
    // A stream opened with fmOpenRead refuses writes with EWriteError.
    EXPECT_EQ(ErrorText<EWriteError>([&] { in.WriteBuffer("z", 1); }), "Stream write error");
    EXPECT_EQ(in.Seek(-2, TSeekOrigin::soEnd), 4);
    EXPECT_EQ(ReadAll(in), "ef");
}

TEST(FileStream, OpenAndCreateFailuresNameTheFile) {
    TempDir dir;
    const std::string missing = dir.File("missing.dat");
    // Open and create failures name the path followed by the system's error text. A directory
    // opened for reading gets its own message.
    EXPECT_EQ(ErrorText<EFOpenError>([&] { TFileStream s(missing, fmOpenRead); }),
              "Cannot open " + missing + ": No such file or directory");
    EXPECT_EQ(ErrorText<EFOpenError>([&] { TFileStream s(dir.Path(), fmOpenRead); }),
              dir.Path() + " is a directory");
    const std::string nowhere = dir.File("no/such/folder.dat");
    EXPECT_EQ(ErrorText<EFCreateError>([&] { TFileStream s(nowhere, fmCreate); }),
              "Cannot create " + nowhere + ": No such file or directory");
}

TEST(FileStream, CarriesTheStreamFormOfAnArray) {
    TempDir dir;
    TData source(0, dtReal48);
    velmora::test::Fill(source, {1.5, -2, 1e10L});
    {
        TFileStream out(dir.File("a.bin"), fmCreate);
        source.WriteStream(out);
    }
    TFileStream in(dir.File("a.bin"), fmOpenRead);
    // The reader starts with a different type, and ReadStream takes the type from the file.
    TData copy(0, dtSmallInt);
    copy.ReadStream(in);
    EXPECT_TRUE(copy.SameSamples(source));
    // The file holds a 5-byte header plus 3 samples of 6 bytes each (the real48 size), 23 bytes in
    // all.
    EXPECT_EQ(ReadFileText(dir.File("a.bin")).size(), 5u + 3 * 6);
}
