/*
 * Runs the disc writing and erasing interfaces end to end on a pseudo drive whose disc is a file
 * in a temporary folder. An environment variable names that drive, the master lists it, the
 * recorder opens it, and a writer or eraser then works through the recorder. Results are checked
 * in the disc file, in the events that the sinks collect and in the output of the isoinfo tool,
 * which must be installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Server.h"
#include "imapi2/Imapi2.h"
#include "starburn/OpticalDrive.h"
#include "testing/TestSupport.h"

namespace {

using com::ComPtr;

// Keeps one entry in each list per update, so actions[i] and written[i] belong to the same event.
class DataEvents final : public com::Object<DDiscFormat2DataEvents> {
public:
    std::vector<LONG> actions;
    std::vector<LONG> written;
    HRESULT Update(IDiscFormat2Data*, IDiscFormat2DataEventArgs* args) override
    {
        // The getters' results are not checked; one that leaves its output alone puts -1 or -2
        // into the lists.
        LONG action = -1, last = -2;
        args->get_CurrentAction(&action);
        args->get_LastWrittenLba(&last);
        actions.push_back(action);
        written.push_back(last);
        return S_OK;
    }

protected:
    void* FindInterface(REFIID) override { return nullptr; }
};

// Only counts the calls; the progress numbers are ignored.
class EraseEvents final : public com::Object<DDiscFormat2EraseEvents> {
public:
    int updates = 0;
    HRESULT Update(IDiscFormat2Erase*, LONG, LONG) override
    {
        ++updates;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID) override { return nullptr; }
};

// Gives each test an initialised recorder and a writer bound to it.
class Imapi2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        disc = temp.File("disc.iso");
        // Must be set before the master is created, because DiscMaster lists the addresses in its
        // constructor.
        setenv(starburn::kPseudoDriveSetting, ("stdio:" + disc).c_str(), 1);
        ASSERT_EQ(S_OK, CreateDiscMaster2(master.Out()));
        LONG count = 0;
        ASSERT_EQ(S_OK, master->get_Count(&count));
        ASSERT_GE(count, 1);
        base::Bstr id;
        // The pseudo drive is expected last, after whatever real drives the machine has, so the
        // test does not depend on the hardware.
        ASSERT_EQ(S_OK, master->get_Item(count - 1, id.Out()));
        EXPECT_EQ(u"stdio:" + base::Utf8ToUtf16(disc), id.Str());
        ASSERT_EQ(S_OK, CreateDiscRecorder2(recorder.Out()));
        ASSERT_EQ(S_OK, recorder->InitializeDiscRecorder(id.Get()));
        ASSERT_EQ(S_OK, CreateDiscFormat2Data(writer.Out()));
        ASSERT_EQ(S_OK, writer->put_Recorder(recorder.Get()));
    }
    // The variable belongs to the whole process, so it is removed lest a later test inherit it.
    void TearDown() override { unsetenv(starburn::kPseudoDriveSetting); }

    testsupport::TempFolder temp;
    std::string disc;
    ComPtr<IDiscMaster2> master;
    ComPtr<IDiscRecorder2> recorder;
    ComPtr<IDiscFormat2Data> writer;
};

TEST_F(Imapi2Test, FolderImageIsWrittenToTheRecorderWithUpdates)
{
    IMAPI_MEDIA_PHYSICAL_TYPE type = -1;
    ASSERT_EQ(S_OK, writer->get_CurrentPhysicalMediaType(&type));
    EXPECT_EQ(7, type); // DVD+RW
    VARIANT_BOOL blank = VARIANT_FALSE;
    ASSERT_EQ(S_OK, writer->get_MediaPhysicallyBlank(&blank));
    // Nothing has been written to the disc at this point, so it must count as blank.
    EXPECT_EQ(VARIANT_TRUE, blank);

    std::string folder = temp.File("content");
    ASSERT_EQ(0, system(("mkdir -p " + folder + "/sub").c_str()));
    // 5000 bytes need three sectors of 2048 bytes, so the file does not end on a sector boundary.
    std::ofstream(folder + "/sub/notes.txt") << std::string(5000, 'n');
    ComPtr<IFileSystemImage> fsi;
    ASSERT_EQ(S_OK, CreateFileSystemImage(fsi.Out()));
    // ISO 9660 alone is refused; the combination with UDF on the next line is accepted.
    EXPECT_EQ(E_INVALIDARG, fsi->put_FileSystemsToCreate(FsiFileSystemISO9660));
    ASSERT_EQ(S_OK, fsi->put_FileSystemsToCreate(FsiFileSystemISO9660 | FsiFileSystemUDF));
    ComPtr<IFsiDirectoryItem> root;
    ASSERT_EQ(S_OK, fsi->get_Root(root.Out()));
    base::Bstr path(base::Utf8ToUtf16(folder));
    ASSERT_EQ(S_OK, root->AddTree(path.Get(), VARIANT_FALSE));
    ComPtr<IFileSystemImageResult> result;
    ASSERT_EQ(S_OK, fsi->CreateResultImage(result.Out()));
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, result->get_ImageStream(stream.Out()));
    STATSTG stat{};
    ASSERT_EQ(S_OK, stream->Stat(&stat, 0));

    auto events = com::MakeObject<DataEvents>();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, writer->Advise(events.Get(), &cookie));
    // CancelWrite stops the write that runs; one made before it is forgotten.
    ASSERT_EQ(S_OK, writer->CancelWrite());
    ASSERT_EQ(S_OK, writer->Write(stream.Get()));
    ASSERT_EQ(S_OK, writer->Unadvise(cookie));

    // Opened at the end, so tellg gives the file size, which must equal the stream size with no
    // padding.
    std::ifstream in(disc, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<std::streamoff>(stat.cbSize), static_cast<std::streamoff>(in.tellg()));
    std::string listing;
    ASSERT_TRUE(testsupport::Run({"isoinfo", "-f", "-i", disc}, &listing));
    // ISO 9660 stores names in upper case with a version number, so notes.txt is listed as
    // NOTES.TXT;1.
    EXPECT_NE(std::string::npos, listing.find("/SUB/NOTES.TXT;1"));

    ASSERT_GE(events->actions.size(), 4u);
    EXPECT_EQ(IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA, events->actions.front());
    EXPECT_EQ(IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED, events->actions.back());
    // Sectors count from 0: an image of 400 sectors ends at LBA 399.
    EXPECT_EQ(static_cast<LONG>(stat.cbSize / 2048) - 1, events->written.back());
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(events->written.begin(), events->written.end()));

    ASSERT_EQ(S_OK, writer->get_MediaPhysicallyBlank(&blank));
    EXPECT_EQ(VARIANT_FALSE, blank);
    LONG freeSectors = 0, totalSectors = 0;
    ASSERT_EQ(S_OK, writer->get_FreeSectorsOnMedia(&freeSectors));
    ASSERT_EQ(S_OK, writer->get_TotalSectorsOnMedia(&totalSectors));
    // After the write, the used part of the disc is exactly the image, counted in sectors.
    EXPECT_EQ(static_cast<LONG>(stat.cbSize / 2048), totalSectors - freeSectors);
}

TEST_F(Imapi2Test, EraseTrayAndLock)
{
    // Two sectors of data, so that the blank state checked after the erase comes from the erase.
    std::ofstream(disc) << std::string(4096, 'x');
    ComPtr<IDiscFormat2Erase> eraser;
    ASSERT_EQ(S_OK, CreateDiscFormat2Erase(eraser.Out()));
    ASSERT_EQ(S_OK, eraser->put_Recorder(recorder.Get()));
    auto events = com::MakeObject<EraseEvents>();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, eraser->Advise(events.Get(), &cookie));
    ASSERT_EQ(S_OK, writer->CancelWrite()); // a write's cancel does not stop an erase
    ASSERT_EQ(S_OK, eraser->EraseMedia());
    EXPECT_EQ(2, events->updates);
    VARIANT_BOOL blank = VARIANT_FALSE;
    ASSERT_EQ(S_OK, writer->get_MediaPhysicallyBlank(&blank));
    EXPECT_EQ(VARIANT_TRUE, blank);

    base::Bstr client(u"test");
    ASSERT_EQ(S_OK, recorder->AcquireExclusiveAccess(VARIANT_TRUE, client.Get()));
    // The lock must block the eject, and the same call must succeed once the lock is released.
    EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, recorder->EjectMedia());
    ASSERT_EQ(S_OK, recorder->ReleaseExclusiveAccess());
    ASSERT_EQ(S_OK, recorder->EjectMedia());
    IMAPI_MEDIA_PHYSICAL_TYPE type = -1;
    // Writer and eraser share this recorder, so both notice the ejected disc; each reports it with
    // a code of its own.
    EXPECT_EQ(E_IMAPI_RECORDER_MEDIA_NO_MEDIA, writer->get_CurrentPhysicalMediaType(&type));
    EXPECT_EQ(E_IMAPI_ERASE_FAILED, eraser->EraseMedia());
    ASSERT_EQ(S_OK, recorder->CloseTray());
    // Closing the tray brings the same disc back without initialising the recorder again.
    EXPECT_EQ(S_OK, writer->get_CurrentPhysicalMediaType(&type));
}

TEST(Imapi2Stream, RefusesStreamsThatAreNotWholeSectors)
{
    testsupport::TempFolder temp;
    setenv(starburn::kPseudoDriveSetting, ("stdio:" + temp.File("d.iso")).c_str(), 1);
    ComPtr<IDiscRecorder2> recorder;
    ASSERT_EQ(S_OK, CreateDiscRecorder2(recorder.Out()));
    base::Bstr id(u"stdio:" + base::Utf8ToUtf16(temp.File("d.iso")));
    ASSERT_EQ(S_OK, recorder->InitializeDiscRecorder(id.Get()));
    ComPtr<IDiscFormat2Data> writer;
    ASSERT_EQ(S_OK, CreateDiscFormat2Data(writer.Out()));
    ASSERT_EQ(S_OK, writer->put_Recorder(recorder.Get()));
    // One byte more than a sector, the smallest excess that makes the stream uneven.
    std::ofstream(temp.File("odd.iso")) << std::string(2049, 'o');
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnFile(temp.File("odd.iso"), stream.Out()));
    EXPECT_EQ(E_INVALIDARG, writer->Write(stream.Get()));
    // A missing file is reported when the stream is created, before a writer is involved.
    EXPECT_EQ(HRESULT_FILE_NOT_FOUND, CreateStreamOnFile(temp.File("none.iso"), stream.Out()));
    unsetenv(starburn::kPseudoDriveSetting);
}

} // namespace
