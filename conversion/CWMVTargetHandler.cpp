/*
 * Puts a WMV target handler together: the constructor registers three fixed-size profiles, each
 * carrying a system profile identifier, and selects the first. The codec queries return fixed
 * names with an all-zero CLSID. AddEncoders builds the ASF writer step by step, names its output
 * file, adds it to the graph and hands back its video and audio input pins. Last, it configures
 * the writer from an XML profile resource with the chosen size filled in, so the pins are found
 * before the profile is applied.
 */
#include "CWMVTargetHandler.h"

#include "conversion/GraphSteps.h"
#include "platform/files/FileNames.h"
#include "platform/graph/WindowsMediaInterfaces.h"
#include "res/CStringTable.h"

#include <QFile>

namespace vidlume {

namespace {
    constexpr unsigned IDR_WMV_PROFILE = 10075;

    // Builds one selectable profile: video settings of the given size plus the system profile
    // identifier, passed on as raw bytes with their size.
    std::unique_ptr<CTargetProfile> WmvProfile(unsigned nameId, int width, int height, const char* systemProfile)
    {
        const CVideoSettings video { {}, 1, width, height, 0, 0 };
        // Each literal passed in must parse, as the parsed value is used directly.
        const Guid profile = *Guid::Parse(systemProfile);
        return std::make_unique<CTargetProfile>(nameId, &video, nullptr, &profile, sizeof profile);
    }
} // namespace

CWMVTargetHandler::CWMVTargetHandler()
{
    AddProfile(WmvProfile(10072, 320, 240, "3510A862-5850-4886-835F-D78EC6A64042"));
    AddProfile(WmvProfile(10071, 640, 480, "0F10D9D3-3B04-4FB0-A3D3-88D4AC854ACC"));
    AddProfile(WmvProfile(10070, 720, 576, "048439BA-309C-440E-9CB4-3DCCA3756423"));
    // The first registered profile, 320 x 240, is the default.
    SelectProfile(0);
}

// The position argument is ignored: every profile uses the same named codec, and the zero CLSID
// names no particular filter.
void CWMVTargetHandler::GetAudioCodec(int, QString* name, CLSID* clsid) const
{
    *name = CStringTable::LoadString(10073);
    *clsid = CLSID {};
}

void CWMVTargetHandler::GetVideoCodec(int, QString* name, CLSID* clsid) const
{
    *name = CStringTable::LoadString(10074);
    *clsid = CLSID {};
}

QString CWMVTargetHandler::ProfileText() const
{
    // Resolves to ":/xml/10075.xml"; when it cannot be opened the empty text makes AddEncoders
    // fail with E_FAIL.
    QFile resource(QStringLiteral(":/xml/%1.xml").arg(IDR_WMV_PROFILE));
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    // The resource is read as Latin-1 bytes before the two placeholders are replaced.
    QString text = QString::fromLatin1(resource.readAll());
    // A size of 0 x 0 ("as the source") stays 0: the writer then keeps the source's size.
    text.replace(QLatin1String("%width%"), QString::number(m_video.width));
    text.replace(QLatin1String("%height%"), QString::number(m_video.height));
    return text;
}

HRESULT CWMVTargetHandler::AddEncoders(const QString& outputPath, IGraphBuilder* graph, ComPtr<IPin>* videoInput, ComPtr<IPin>* audioInput)
{
    ComPtr<IWMProfileManager> manager;
    // The profile manager is made first, so its failure returns before anything is added to the
    // graph.
    HRESULT hr = WMCreateProfileManager(manager.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> writer;
    if (FAILED(hr = CreateFilter(CLSID_WMAsfWriter, &writer)))
        return hr;
    ComPtr<IFileSinkFilter> sink;
    if (FAILED(writer.As(&sink)))
        return E_FAIL;
    if (FAILED(hr = sink->SetFileName(FileNameBytes(outputPath), nullptr)))
        return hr;
    if (FAILED(hr = graph->AddFilter(writer.Get(), "")))
        return hr;
    // Short-circuiting leaves in hr the result of whichever pin lookup failed; the audio pin is
    // not looked up when the video one is missing.
    if (FAILED(hr = FindPinById(writer.Get(), "Video Input 01", videoInput)) || FAILED(hr = FindPinById(writer.Get(), "Audio Input 01", audioInput)))
        return hr;
    const QString text = ProfileText();
    if (text.isEmpty())
        return E_FAIL;
    ComPtr<IConfigAsfWriter> config;
    if (FAILED(writer.As(&config)))
        return E_FAIL;
    ComPtr<IWMProfile> profile;
    // The profile text is handed over as a std::string; the load result is returned unchanged on
    // failure.
    if (FAILED(hr = manager->LoadProfileByData(text.toStdString(), profile.ReleaseAndGetAddressOf())))
        return hr;
    return config->ConfigureFilterUsingProfile(profile.Get());
}

} // namespace vidlume
