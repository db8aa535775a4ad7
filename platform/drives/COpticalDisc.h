#pragma once
// The disc in an optical drive of the drive table, opened with libcdio: the drive's device node,
// or the CD image standing in for a drive (a .cue with its .bin beside it, a cdrdao .toc, a Nero
// .nrg). A real drive and an image answer alike; an image has no tray to lock.
//
// One object is used by one thread at a time. libcdio's own chatter is kept to errors.

#include <QChar>
#include <QString>

#include <cstdint>
#include <memory>

struct _CdIo;

namespace vidlume {

class COpticalDisc {
public:
    ~COpticalDisc();
    COpticalDisc(const COpticalDisc&) = delete;
    COpticalDisc& operator=(const COpticalDisc&) = delete;

    // The disc of the optical drive with the letter; null, with the reason, when the letter is
    // no optical drive or its medium cannot be opened. A drive without a disc opens; its table
    // of contents then cannot be read.
    static std::unique_ptr<COpticalDisc> OpenDrive(QChar letter, QString* error = nullptr);
    // The same for a device node or image path.
    static std::unique_ptr<COpticalDisc> OpenPath(const QString& deviceOrImage, QString* error = nullptr);

    _CdIo* Handle() const { return m_cdio; }
    bool IsImage() const { return m_image; }
    const QString& Path() const { return m_path; }

    // Keeps the tray shut (or lets it open again) with the MMC command, or where the user may not
    // send it, through the kernel's CD-ROM driver. An image has no tray: always true.
    bool LockTray(bool lock);

private:
    COpticalDisc(_CdIo* cdio, bool image, QString path);

    _CdIo* m_cdio;
    bool m_image;
    QString m_path;
    bool m_locked = false;
    int m_lockDevice = -1; // the kernel's lock lasts as long as this descriptor
};

} // namespace vidlume
