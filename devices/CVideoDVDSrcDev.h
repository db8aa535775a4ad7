#pragma once
// The titles of a video DVD as a source. The disc is a drive of the drive table: a disc in an
// optical drive (read at its mount point), or, for work without hardware, a folder holding
// VIDEO_TS or an ISO image given as an optical drive. The device reads the title sets'
// information files itself; the DVD title source filter is only handed the VOB file pattern and
// the title's sector ranges.

#include "devices/CSourceDevice.h"
#include "devices/CTitleInfo.h"
#include "devices/CTitleSetInfo.h"
#include "platform/com/ComPtr.h"
#include "platform/drives/CDriveTable.h"
#include "platform/graph/GraphInterfaces.h"

#include <memory>
#include <vector>

namespace vidlume {

constexpr Guid DEVICE_VideoDVD = MakeGuid("AAF47919-1B26-4B40-825C-4C194B13AB9E");

// What a disc's information files say: its title sets and the titles worth listing, and what was
// wrong with the files, for the user.
struct CDvdDiscContents {
    QString videoTsPath;
    QString volumeId; // the volume's label, as the disc itself gives it
    std::vector<std::unique_ptr<CTitleSetInfo>> titleSets;
    std::vector<std::unique_ptr<CTitleInfo>> titles; // each refers to one of titleSets
    QStringList problems;
};

class CVideoDVDSrcDev final : public CSourceDevice {
public:
    explicit CVideoDVDSrcDev(IDeviceDocument* document);
    ~CVideoDVDSrcDev() override;

    // One entry per optical drive, in letter order: "E: (LABEL)", or "E: (no disc)". The drive
    // selected stays selected by its letter while it is there; when it has gone, the first drive
    // is.
    void RefreshDrives();
    const QStringList& GetDriveList() const { return m_driveList; }
    int GetSelectedDriveIndex() const { return m_selectedDrive; }
    void SetSelectedDriveIndex(int index);
    // "E:", or empty when the selected index names no drive.
    QString GetSelectedDrive() const;
    // Reads the title sets and titles of the disc in the selected drive. False when the index
    // names no drive; the titles then stay as they were. Problems of a damaged disc are in
    // GetReadProblems: what could be read is listed.
    bool ReadDisc();
    // The same in two steps, for a reading off the window's thread: where the selected drive's
    // disc is (empty without a drive; "" + true without a disc), what is on it (any thread,
    // touches no device), and taking it over.
    bool GetSelectedVideoTsPath(QString* videoTsPath) const;
    static CDvdDiscContents ReadDiscContents(const QString& videoTsPath);
    // Takes a reading over. When it is the disc already read (the same place, volume and title
    // table) the titles stay as they are, with the user's choices in them, and the result is
    // true; another disc replaces them (false).
    bool SetDiscContents(CDvdDiscContents contents);
    // Where a drive's disc is read from: its mount point; a disc that is not mounted, through the
    // drive's device node; empty when the drive has no disc.
    static QString DiscRoot(const Drive& drive);
    const QStringList& GetReadProblems() const { return m_readProblems; }
    QString GetVideoTsPath() const { return m_videoTsPath; }
    // The volume label of the selected drive's disc; empty when none can be read.
    QString GetSelectedLabel() const;

    int GetTitleCount() const { return int(m_titles.size()); }
    CTitleInfo* GetTitle(int index) const { return index >= 0 && index < GetTitleCount() ? m_titles[size_t(index)].get() : nullptr; }

    // The DVD part of a graph for one title: the title source, the demultiplexer, the decoders.
    // Hands back the decoded video and the chosen sound (AC-3 decoded; other sound as the disc
    // has it). With a task, the task's progress takes the title's duration.
    HRESULT BuildTitleGraph(IGraphBuilder* graph, const CTitleInfo& title, ComPtr<IPin>* videoOut, ComPtr<IPin>* audioOut, CTranscodeTask* task);

    HRESULT AddVideoSource(ITranscodeTarget* target, CTranscodeTask* task) override;
    HRESULT FinishGraph(ITranscodeTarget* target, CTranscodeTask* task) override;
    double GetSelectedDuration() override;
    bool CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths) override;
    bool GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error) override;

    // A title's row text in the list.
    static QString DescribeTitle(const CTitleInfo& title, int index);
    // Whether the title's stop, when it has one, comes after its start: a task refuses a pair
    // that leaves nothing to convert.
    static bool HasValidStartAndStop(const CTitleInfo& title);
    // A position (100 ns units) as "m:ss.t"; "-" when not set.
    static QString FormatPosition(int64_t position);

private:
    // The drive of each entry of the drive list, by letter.
    QList<QChar> m_driveLetters;
    QString m_videoTsPath;
    std::vector<std::unique_ptr<CTitleSetInfo>> m_titleSets;
    std::vector<std::unique_ptr<CTitleInfo>> m_titles;
    QStringList m_driveList;
    int m_selectedDrive = 0;
    QChar m_selectedLetter; // what m_selectedDrive names, kept across changes of the list
    QString m_volumeId;
    QStringList m_readProblems;
};

} // namespace vidlume
