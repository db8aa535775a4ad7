#include "CUpdateDlg.h"

#include "platform/errors/ErrorReporting.h"
#include "platform/net/CHttpFetcher.h"
#include "platform/settings/CSettingsStore.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"
#include "ui/CHyperLink.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace vidlume {

namespace {
    constexpr unsigned IDD_UPDATE = 383, IDS_LANGUAGE = 105, IDS_NO_CONNECTION = 307;
    constexpr int IDC_PROGRESS = 1089, IDC_CHECK = 1114, IDC_LINK = 1123, IDOK_BUTTON = 1, IDCANCEL_BUTTON = 2;
    constexpr char kDefaultNoticeAddress[] = "https://update.vidlume.org/vidlume.xml";
    constexpr int kBlock = 4096;
    int g_downloadTimeoutMs = 30'000;

    QNetworkRequest Request(const QUrl& address, int timeoutMs)
    {
        QNetworkRequest request(address);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vidlume"));
        // Ends the request when no byte moved for this long, however long it has run.
        request.setTransferTimeout(timeoutMs);
        // Redirects are followed, but never from https down to plain http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        return request;
    }

    // Setup programs come over the web, and only from there.
    bool IsWebAddress(const QUrl& address)
    {
        return address.isValid() && (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http")) && !address.host().isEmpty();
    }

    // Only a program that came over https is ever started: on a plain connection anybody on the
    // way could hand over another one.
    bool IsSecureAddress(const QUrl& address)
    {
        return IsWebAddress(address) && address.scheme() == QLatin1String("https");
    }

    // Message 307 once a day at most: someone working offline should not be told at every start.
    // True when it is due, and then the time is remembered. A last time in the future (a clock
    // set back) counts as long ago.
    bool NoConnectionNoticeDue()
    {
        const QString general = QStringLiteral("General"), name = QStringLiteral("LastConnectionNotice");
        const QDateTime last = QDateTime::fromString(CSettingsStore::GetProfileString(general, name, QString()), Qt::ISODate);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (last.isValid() && last <= now && last.secsTo(now) < 24 * 60 * 60)
            return false;
        CSettingsStore::WriteProfileString(general, name, now.toString(Qt::ISODate));
        return true;
    }
} // namespace

void CUpdateDlg::SetDownloadTimeout(int milliseconds)
{
    g_downloadTimeoutMs = milliseconds;
}

bool CUpdateDlg::HasNetwork()
{
    // Loaded at the first failed check only: a check that succeeds needs no answer. Any backend
    // that tells reachability will do (network manager, or GLib's monitor of the routes).
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* information = QNetworkInformation::instance();
    // Without a backend, or one that does not know yet, nothing says the network is down: it
    // counts as up, and the failure is taken for the server's, which the user need not hear of.
    return !information || !information->supports(QNetworkInformation::Feature::Reachability)
        || information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

CUpdateDlg::CUpdateDlg(QWidget* parent) : CBaseDialog(parent)
{
    setWindowTitle(CStringTable::DialogText(IDD_UPDATE, 0));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_link = new CHyperLink;
    m_link->setObjectName(QString::number(IDC_LINK));
    m_link->setText(CStringTable::DialogText(IDD_UPDATE, IDC_LINK));
    m_checkBox = new QCheckBox(CStringTable::DialogText(IDD_UPDATE, IDC_CHECK));
    m_checkBox->setObjectName(QString::number(IDC_CHECK));
    m_download = new QPushButton(CStringTable::DialogText(IDD_UPDATE, IDOK_BUTTON));
    m_download->setObjectName(QString::number(IDOK_BUTTON));
    m_download->setDefault(true);
    auto* cancel = new QPushButton(CStringTable::DialogText(IDD_UPDATE, IDCANCEL_BUTTON));
    cancel->setObjectName(QString::number(IDCANCEL_BUTTON));

    auto* notice = new QLabel(CStringTable::DialogLabel(IDD_UPDATE, 0));
    notice->setWordWrap(true);
    m_browserOnly = new QLabel(QStringLiteral("This build can only be fetched through the browser: its setup program is not offered over a secure (https) connection."));
    m_browserOnly->setWordWrap(true);
    m_browserOnly->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_checkBox);
    buttons->addStretch();
    buttons->addWidget(m_download);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addWidget(m_browserOnly);
    layout->addWidget(new QLabel(CStringTable::DialogLabel(IDD_UPDATE, 1)));
    layout->addWidget(m_progress);
    layout->addWidget(m_link);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    m_network = new QNetworkAccessManager(this);
    m_fetcher = new CHttpFetcher(this);
    m_hasNetwork = [] { return HasNetwork(); };
    connect(m_timer, &QTimer::timeout, this, &CUpdateDlg::OnTimer);
    connect(m_download, &QPushButton::clicked, this, &CUpdateDlg::OnDownloadNow);
    connect(cancel, &QPushButton::clicked, this, &CUpdateDlg::reject);
}

CUpdateDlg::~CUpdateDlg()
{
    // Neither request may call back into a dialog that is going away, nor a download outlive it.
    m_fetcher->CancelAll();
    DiscardDownload();
}

int CUpdateDlg::GetRunningBuild()
{
    const QStringList numbers = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    return numbers.size() >= 4 ? numbers[3].toInt() : 0;
}

QString CUpdateDlg::GetNoticeAddress()
{
    return CSettingsStore::GetProfileString(QStringLiteral("General"), QStringLiteral("UpdateAddress"), QString::fromLatin1(kDefaultNoticeAddress));
}

void CUpdateDlg::CheckForUpdate(std::function<void(bool)> done)
{
    CheckForUpdate(GetRunningBuild(), std::move(done));
}

void CUpdateDlg::CheckForUpdate(int runningBuild, std::function<void(bool)> done)
{
    m_fetcher->Get(QUrl(GetNoticeAddress()), QByteArrayLiteral("Vidlume"), [this, runningBuild, done = std::move(done)](const HttpAnswer& answer) {
        if (!answer.ok) {
            ReportFailedCheck(answer.error);
            done(false);
            return;
        }
        Notice notice;
        if (!ParseNotice(answer.body, CStringTable::LoadString(IDS_LANGUAGE), &notice)) {
            done(false);
            return;
        }
        m_notice = notice;
        m_link->SetURL(notice.setupAddress);
        const QUrl setup(notice.setupAddress);
        const bool newer = runningBuild < notice.buildNumber && IsWebAddress(setup);
        // Told about all the same, but only the browser may fetch it.
        m_download->setEnabled(IsSecureAddress(setup));
        m_browserOnly->setVisible(newer && !IsSecureAddress(setup));
        if (newer && m_console) {
            std::fprintf(stderr, "%s: build %d is available: %s\n", qPrintable(CStringTable::AppName()), notice.buildNumber, qPrintable(notice.setupAddress));
            std::fflush(stderr);
        }
        done(newer);
    });
}

void CUpdateDlg::ReportFailedCheck(const QString& reason)
{
    if (m_hasNetwork && !m_hasNetwork()) {
        if (!NoConnectionNoticeDue())
            return;
        const QString text = CStringTable::Text(IDS_NO_CONNECTION);
        if (!m_console) {
            ShowError(text, true);
            return;
        }
        std::fprintf(stderr, "%s: %s\n", qPrintable(CStringTable::AppName()), qPrintable(text));
        std::fflush(stderr);
        return;
    }
    // The network is there and the server did not give the notice: nothing the user can mend.
    if (m_console) {
        std::fprintf(stderr, "%s: the check for a newer build failed (%s): %s\n", qPrintable(CStringTable::AppName()),
            qPrintable(GetNoticeAddress()), qPrintable(reason));
        std::fflush(stderr);
    }
}

void CUpdateDlg::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // Shown only while the check at start-up is on.
    m_checkBox->setChecked(true);
}

void CUpdateDlg::OnDownloadNow()
{
    if (m_downloading)
        return;
    const QUrl address(m_notice.setupAddress);
    if (!IsSecureAddress(address)) {
        m_download->setEnabled(false);
        ShowError(QStringLiteral("The new build is not downloaded here: its setup program is not offered over a secure (https) connection.\n"
                                 "Follow the link to fetch it through the browser:\n%1")
                      .arg(m_notice.setupAddress),
            true);
        return;
    }
    m_downloading = true;
    m_done = m_failed = false;
    m_received = 0;
    m_size = kBlock;
    m_hash.reset();
    m_download->setEnabled(false);
    m_timer->start();
    QString name = QFileInfo(address.path()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("VidlumeUpdate");
    // A folder of our own in the temporary folder: nobody else's file or link can be at the
    // name, and the setup program is still there when it is opened after the dialog.
    QTemporaryDir folder(QDir(CShell::GetTempFolder()).filePath(QStringLiteral("vidlume-update-XXXXXX")));
    folder.setAutoRemove(false);
    m_downloadPath = folder.filePath(name);
    m_file.setFileName(m_downloadPath);
    if (!folder.isValid() || !m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        ShowError(QStringLiteral("The setup program cannot be saved in the temporary folder %1:\n%2")
                      .arg(CShell::GetTempFolder(), folder.isValid() ? m_file.errorString() : folder.errorString()),
            true);
        if (!folder.isValid())
            m_downloadPath.clear(); // nothing of ours is there to remove
        m_failed = true;
        return;
    }
    QNetworkRequest request = Request(address, g_downloadTimeoutMs);
    // The bytes as the server keeps them, so that the announced length is the length received.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &CUpdateDlg::OnDownloadData);
    connect(m_reply, &QNetworkReply::finished, this, &CUpdateDlg::OnDownloadFinished);
}

void CUpdateDlg::OnDownloadData()
{
    if (!m_reply || m_failed)
        return;
    if (m_received == 0 && m_reply->bytesAvailable() > 0) {
        // The length the server announces is 100 %; without one the download cannot be
        // trusted to be whole, and fails.
        bool known = false;
        const quint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
        if (!known) {
            m_failed = true;
            m_reply->abort();
            return;
        }
        m_size = std::max<quint64>(length, kBlock);
    }
    const QByteArray data = m_reply->readAll();
    if (m_file.write(data) != data.size()) {
        m_failed = true;
        ShowError(m_file.errorString(), true);
        m_reply->abort();
        return;
    }
    m_received += quint64(data.size());
    m_hash.addData(data);
}

void CUpdateDlg::OnDownloadFinished()
{
    if (!m_reply)
        return;
    OnDownloadData();
    const bool cancelled = m_failed;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!cancelled && m_reply->error() != QNetworkReply::NoError) {
        ShowError(m_reply->errorString(), true);
        m_failed = true;
    } else if (!cancelled && !length.isValid()) {
        m_failed = true;
    } else if (!cancelled && m_received != length.toULongLong()) {
        ShowError(QStringLiteral("The download of %1 ended after %2 of %3 bytes.").arg(m_notice.setupAddress).arg(m_received).arg(length.toULongLong()), true);
        m_failed = true;
    } else if (!cancelled && !m_notice.sha256.isEmpty() && m_hash.result().toHex() != m_notice.sha256.toLatin1().toLower()) {
        ShowError(QStringLiteral("The file downloaded from %1 is not the setup program the update notice names: its SHA-256 differs. It has been removed.")
                      .arg(m_notice.setupAddress),
            true);
        m_failed = true;
    }
    m_file.close();
    m_reply->deleteLater();
    m_reply = nullptr;
    m_done = true;
}

void CUpdateDlg::OnTimer()
{
    m_progress->setValue(int(std::min<quint64>(m_received * 100 / m_size, 100)));
    if (m_done && !m_failed) {
        m_timer->stop();
        done(Accepted);
    } else if (m_failed && !m_reply) {
        // Nothing half-downloaded stays behind.
        m_timer->stop();
        DiscardDownload();
        done(Rejected);
    }
}

void CUpdateDlg::DiscardDownload()
{
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_file.close();
    if (m_downloadPath.isEmpty() || (m_done && !m_failed))
        return;
    QFile::remove(m_downloadPath);
    QDir().rmdir(QFileInfo(m_downloadPath).path());
}

void CUpdateDlg::reject()
{
    CSettingsStore::WriteProfileInt(QStringLiteral("General"), QStringLiteral("UpdateCheck"), m_checkBox->isChecked() ? 1 : 0);
    if (m_downloading && !m_done) {
        // The download stops now; the next tick ends the dialog.
        m_failed = true;
        if (m_reply)
            m_reply->abort();
        return;
    }
    CBaseDialog::reject();
}

} // namespace vidlume
