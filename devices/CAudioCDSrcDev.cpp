#include "CAudioCDSrcDev.h"

#include "conversion/CTranscodeTask.h"
#include "conversion/GraphSteps.h"
#include "devices/CTargetDevice.h"
#include "devices/DeviceGraph.h"
#include "devices/IDevicePage.h"
#include "platform/drives/CDriveTable.h"
#include "platform/drives/COpticalDisc.h"
#include "platform/graph/CDAudioInterfaces.h"
#include "res/CStringTable.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr unsigned IDS_AUDIO_CD = 229, IDS_NO_DISC = 221, IDS_TRACK_TEXT = 299, IDS_TRACK_NAME = 301;

    // A locator "E:3": the drive's two characters and the track's zero-based position.
    bool ParseLocator(const QString& locator, QString* drive, int* position)
    {
        if (locator.size() < 3 || !locator[0].isLetter() || locator[1] != QLatin1Char(':'))
            return false;
        bool ok = false;
        const int value = locator.mid(2).toInt(&ok);
        if (!ok || value < 0 || value > 0xFFFF || !locator[2].isDigit())
            return false;
        *drive = locator.left(2).toUpper();
        *position = value;
        return true;
    }

    // What stands in the drive list between the parentheses when the disc has no volume label:
    // an audio CD has no file system to carry one, so its CD-Text album title, or "Audio CD".
    QString DiscName(QChar letter)
    {
        std::unique_ptr<COpticalDisc> disc = COpticalDisc::OpenDrive(letter);
        if (!disc || cdio_get_num_tracks(disc->Handle()) == CDIO_INVALID_TRACK)
            return {};
        const cdtext_t* text = cdio_get_cdtext(disc->Handle());
        const char* album = text ? cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0) : nullptr;
        return album && *album ? QString::fromUtf8(album) : CStringTable::Text(IDS_AUDIO_CD);
    }
} // namespace

CAudioCDSrcDev::CAudioCDSrcDev(IDeviceDocument* document) : CSourceDevice(document)
{
    SetIdentity(IDS_AUDIO_CD, DEVICE_AudioCDSource, kSourceDevice, 352);
    m_page = CreateDevicePage(this);
    EnumerateDrives();
}

CAudioCDSrcDev::~CAudioCDSrcDev()
{
    m_drive.CloseDrive();
}

void CAudioCDSrcDev::EnumerateDrives()
{
    m_driveList.clear();
    for (const Drive& drive : CDriveTable::OpticalDrives()) {
        const QString name = !drive.label.isEmpty() ? drive.label : DiscName(drive.letter);
        m_driveList << (name.isEmpty() ? CStringTable::Format(IDS_NO_DISC, char(drive.letter.toLatin1()))
                                       : QStringLiteral("%1: (%2)").arg(drive.letter, name));
    }
}

void CAudioCDSrcDev::GetSelectedDrive(QString* drive) const
{
    *drive = m_selectedDrive >= 0 && m_selectedDrive < m_driveList.size() ? m_driveList[m_selectedDrive].left(2) : QString();
}

QString CAudioCDSrcDev::GetSelectedDrive() const
{
    QString drive;
    GetSelectedDrive(&drive);
    return drive;
}

bool CAudioCDSrcDev::ReadDisc()
{
    const CDiscContents contents = ReadDiscContents(GetSelectedDrive());
    SetDiscContents(contents);
    return contents.read;
}

CAudioCDSrcDev::CDiscContents CAudioCDSrcDev::ReadDiscContents(const QString& drive)
{
    CDiscContents contents;
    CAudioCDDrive disc;
    if (drive.isEmpty() || !disc.OpenDrive(drive[0]))
        return contents;
    for (int p = 0; p < disc.GetTrackCount(); ++p) {
        const int seconds = disc.GetTrackLength(p) / 75;
        QString text = CStringTable::Format(IDS_TRACK_TEXT, p + 1, seconds / 60, seconds % 60);
        const QString title = disc.GetTrackTitle(p), artist = disc.GetTrackArtist(p);
        QString name;
        if (!title.isEmpty()) {
            name = artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
            // The first line is the name the converted file will take.
            text = name + text.mid(text.indexOf(QLatin1Char('\n')));
        }
        contents.texts << text;
        contents.names << (name.isEmpty() ? QString() : MakeFileName(name));
    }
    disc.CloseDrive();
    contents.read = true;
    return contents;
}

void CAudioCDSrcDev::SetDiscContents(const CDiscContents& contents)
{
    m_trackTexts = contents.texts;
    m_trackNames = contents.names;
}

QString CAudioCDSrcDev::MakeFileName(const QString& text)
{
    QString name;
    for (const QChar c : text)
        name += c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    // Windows file systems (a stick, a netbook) drop trailing dots and blanks; a leading dot hides.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    return name;
}

QString CAudioCDSrcDev::GetTrackName(int position) const
{
    if (position >= 0 && position < m_trackNames.size() && !m_trackNames[position].isEmpty())
        return m_trackNames[position];
    return CStringTable::Format(IDS_TRACK_NAME, position + 1);
}

double CAudioCDSrcDev::GetSelectedDuration()
{
    const QString drive = GetSelectedDrive();
    if (drive.isEmpty() || !m_drive.OpenDrive(drive[0]))
        return 0;
    double total = 0;
    for (int p = 0; p < m_drive.GetTrackCount(); ++p)
        total += m_drive.GetTrackLength(p) / 75;
    m_drive.CloseDrive();
    return total;
}

bool CAudioCDSrcDev::CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths)
{
    QList<int> positions;
    QStringList locators;
    if (paths) {
        for (const QString& locator : *paths) {
            QString drive;
            int position = 0;
            if (ParseLocator(locator, &drive, &position)) {
                positions << position;
                locators << drive + QString::number(position);
            }
        }
    } else if (m_page) {
        m_page->GetCheckedItems(&positions, true);
        const QString drive = GetSelectedDrive();
        for (int p : positions)
            locators << drive + QString::number(p);
    }
    for (int i = 0; i < positions.size(); ++i)
        tasks->append(new CTranscodeTask(this, target, GetTrackName(positions[i]), locators[i], true));
    return true;
}

bool CAudioCDSrcDev::GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error)
{
    if (!arguments.isEmpty()) {
        *error = QStringLiteral("\"%1\" takes no files; name its drive with -drive and its tracks with -items").arg(GetName());
        return false;
    }
    EnumerateDrives();
    if (!drive.isEmpty()) {
        const QString wanted = drive.left(1).toUpper() + QLatin1Char(':');
        const int index = int(std::find_if(m_driveList.cbegin(), m_driveList.cend(), [&](const QString& entry) { return entry.startsWith(wanted); })
            - m_driveList.cbegin());
        if (drive.size() > 2 || (drive.size() == 2 && drive[1] != QLatin1Char(':')) || index == m_driveList.size()) {
            *error = QStringLiteral("%1 is no CD drive; the CD drives are: %2").arg(drive, m_driveList.isEmpty() ? QStringLiteral("none") : m_driveList.join(QStringLiteral(", ")));
            return false;
        }
        m_selectedDrive = index;
    }
    if (GetSelectedDrive().isEmpty()) {
        *error = QStringLiteral("there is no CD drive");
        return false;
    }
    if (!ReadDisc()) {
        *error = QStringLiteral("the disc in %1 cannot be read").arg(GetSelectedDrive());
        return false;
    }
    for (int p = 0; p < m_trackTexts.size(); ++p)
        items->append({ describe ? m_trackTexts[p] : QString(), GetSelectedDrive() + QString::number(p) });
    return true;
}

HRESULT CAudioCDSrcDev::AddAudioSource(ITranscodeTarget*, CTranscodeTask* task)
{
    ComPtr<IPin> audioIn;
    HRESULT hr;
    if (FAILED(hr = task->GetAudioInputPin(&audioIn)) || !audioIn)
        return E_FAIL;
    IGraphBuilder* graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    ComPtr<IBaseFilter> source;
    if (FAILED(hr = CreateFilter(CLSID_CDAudioSource, &source)) || FAILED(hr = graph->AddFilter(source.Get(), "CDDA Source")))
        return hr;
    ComPtr<ICDAudioSource> control;
    if (FAILED(source.As(&control)))
        return E_FAIL;
    QString drive;
    int position = 0;
    if (!ParseLocator(task->GetSourcePath(), &drive, &position))
        return E_INVALIDARG;
    if (FAILED(hr = control->SetDrive(drive.toStdString())) || FAILED(hr = control->SetTrack(uint16_t(position))))
        return hr;
    ComPtr<IPin> pin;
    if (FAILED(hr = FindPin(source.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, GUID_NULL, 0, &pin)))
        return hr;
    ComPtr<IMediaSeeking> seeking;
    if (SUCCEEDED(pin.As(&seeking)))
        task->SetSeeking(seeking.Get());
    return graph->Connect(pin.Get(), audioIn.Get());
}

} // namespace vidlume
