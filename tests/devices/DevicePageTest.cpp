// Devices against their pages through IDevicePage alone, as the user interface's pages would
// serve them: made from the registered factory, owned by the device, asked for the marked items.

#include "conversion/CTranscodeTask.h"
#include "devices/CComputerSrcDev.h"
#include "devices/CComputerTgtDev.h"
#include "devices/IDevicePage.h"
#include "platform/errors/ErrorReporting.h"
#include "tests/app/RecordingErrorSink.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vidlume;

namespace {

// Stands in for a page. It reports its marked paths as the transfer files and every one of them as
// a checked row, and forgets them on UncheckAll. It sets the caller's flag when deleted, so a test
// can see who destroyed it.
class CMarkedItemsPage final : public IDevicePage {
public:
    CMarkedItemsPage(QStringList marked, bool* destroyed) : m_marked(std::move(marked)), m_destroyed(destroyed) { }
    ~CMarkedItemsPage() override { *m_destroyed = true; }

    void OnDocumentEvent(int, CTranscodeTask*) override { }
    void GetTransferFiles(QStringList* files) override { *files = m_marked; }
    // The bool argument is ignored; rows 0 to size-1 are appended, so after UncheckAll no row is
    // reported.
    void GetCheckedItems(QList<int>* rows, bool) override
    {
        for (int row = 0; row < m_marked.size(); ++row)
            rows->append(row);
    }
    void UncheckAll() override { m_marked.clear(); }
    QString GetFolderPath() const override { return {}; }

private:
    QStringList m_marked;
    bool* m_destroyed;
};

// Errors raised during a test go to the recording sink. TearDown detaches the sink and clears the
// source factory, so a page factory from one test does not reach devices made in the next.
class DevicePageTest : public ::testing::Test {
protected:
    void SetUp() override { SetErrorSink(&sink); }
    void TearDown() override
    {
        SetErrorSink(nullptr);
        RegisterDevicePage(DEVICE_ComputerSource, {});
    }

    test::CRecordingErrorSink sink;
};

} // namespace

TEST_F(DevicePageTest, SourceMakesTasksFromItsPagesMarksAndOwnsThePage)
{
    bool destroyed = false;
    CBaseDevice* pageDevice = nullptr;
    // The factory records the device it is called for, so the test can check that the page is made
    // for the source that owns it.
    RegisterDevicePage(DEVICE_ComputerSource, [&](CBaseDevice* device) {
        pageDevice = device;
        return std::make_unique<CMarkedItemsPage>(QStringList { "/media/Clip.MP4", "/media/notes.txt", "/media/Song.mp3" }, &destroyed);
    });
    auto source = std::make_unique<CComputerSrcDev>(nullptr);
    CComputerTgtDev target(nullptr);
    ASSERT_NE(source->GetPage(), nullptr);
    EXPECT_EQ(pageDevice, source.get());
    EXPECT_EQ(target.GetPage(), nullptr) << "no factory for the target: no page";

    QList<CTranscodeTask*> tasks;
    ASSERT_TRUE(source->CreateTasks(&tasks, &target, nullptr));
    // Three paths are marked but only two tasks are made: the text file is not a supported format,
    // so it is skipped and reported to the sink.
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0]->GetSourcePath(), "/media/Clip.MP4");
    EXPECT_FALSE(tasks[0]->IsAudioOnly());
    EXPECT_EQ(tasks[1]->GetTitle(), "Song");
    EXPECT_TRUE(tasks[1]->IsAudioOnly());
    for (CTranscodeTask* task : tasks) {
        EXPECT_EQ(task->GetSourceDevice(), source.get());
        EXPECT_EQ(task->GetTargetDevice(), &target);
    }
    qDeleteAll(tasks);
    EXPECT_EQ(sink.errors, QStringList { "The format of /media/notes.txt is not supported." });

    QStringList left;
    source->GetPage()->GetTransferFiles(&left);
    EXPECT_TRUE(left.isEmpty()) << "the marks are cleared once their tasks exist";

    // Deleting the source deletes its page, which sets the flag.
    source.reset();
    EXPECT_TRUE(destroyed);
    RegisterDevicePage(DEVICE_ComputerSource, {});
    EXPECT_EQ(CComputerSrcDev(nullptr).GetPage(), nullptr);
}

TEST_F(DevicePageTest, TargetWithoutAPageHasNowhereToWrite)
{
    CComputerSrcDev source(nullptr);
    CComputerTgtDev target(nullptr);
    // No factory is registered for the target, so it has no page; AddTargetPart fails and the task
    // gets no output path.
    CTranscodeTask task(&source, &target, "Clip", "/media/Clip.mp4", false);
    EXPECT_TRUE(FAILED(target.AddTargetPart(&source, &task)));
    EXPECT_TRUE(task.GetOutputPath().isEmpty());
}
