#pragma once
// A web video fetched for its task by the extractor program: downloaded into a private folder of
// its own in the temporary folder (mode 0700), with the extractor's progress as the task's. The
// folder and all in it are removed when the download is deleted, however the task ended, and on
// the terminating signals (CPartialFiles), the extractor's process group killed first.

#include "conversion/ISourceFetch.h"

#include <QString>

#include <memory>

class QTemporaryDir;

namespace vidlume {

class CExtractorProcess;

class CExtractorDownload final : public ISourceFetch {
public:
    explicit CExtractorDownload(QString address);
    // Kills the extractor at once when it still runs, then removes the folder.
    ~CExtractorDownload() override;

    void Start(std::function<void()> news) override;
    bool IsDone() const override { return m_done; }
    QString GetPath() const override { return m_path; }
    QString GetFailure() const override { return m_failure; }
    float GetProgress() const override { return m_progress; }

    // The private folder while the download runs (tests).
    QString GetFolder() const;

private:
    void End(const QString& path, const QString& failure);
    void ForgetFolder();

    QString m_address;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CExtractorProcess> m_process;
    int m_cleanupSlot = -1;
    std::function<void()> m_news;
    QString m_path;
    QString m_failure;
    float m_progress = 0;
    bool m_done = false;
};

} // namespace vidlume
