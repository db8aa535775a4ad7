/*
 * Implements the parts every output format handler shares: default value lists for the settings
 * dialog, copying a chosen profile into the current settings, reading 32-bit values from the
 * profile's option block, and splicing converters or a resizer in front of an input pin that is
 * already connected. Each Insert helper creates a filter, configures it from m_video or m_audio
 * through ConfigureModule, and hands it to InsertFilter, which reconnects upstream, new filter,
 * pin. A zero rate or keep-size setting leaves the graph untouched. OptionValue returns only 0
 * until SelectProfile has set a block.
 */
#include "CTargetHandler.h"

#include "conversion/GraphSteps.h"

#include <cstring>

namespace vidlume {

CTargetHandler::~CTargetHandler() = default;

// The base reports nothing missing; a derived format that needs extra components overrides this.
HRESULT CTargetHandler::CheckComponents(QString*, QString*)
{
    return S_OK;
}

void CTargetHandler::GetResolutions(QList<QSize>* sizes) const
{
    *sizes << QSize(0, 0) << QSize(320, 240) << QSize(480, 360) << QSize(640, 480) << QSize(720, 480) << QSize(720, 576)
           << QSize(1280, 720) << QSize(1440, 720) << QSize(1440, 1080) << QSize(1920, 1080);
}

void CTargetHandler::GetVideoBitrateRange(int* minimum, int* maximum) const
{
    *minimum = 192;
    *maximum = 30000;
}

void CTargetHandler::GetAudioBitrates(QList<int>* rates) const
{
    *rates << 0;
}

// Entries are frame-rate codes passed unchanged to the converter's PARAM_FrameRateCode; 0 means as
// the source.
void CTargetHandler::GetFrameRates(QList<int>* rates) const
{
    *rates << 0 << 2400 << 2500 << -2997 << 3000;
}

void CTargetHandler::GetSampleRates(QList<int>* rates) const
{
    *rates << 0 << 16000 << 22050 << 32000 << 44100 << 48000 << 96000;
}

void CTargetHandler::SelectProfile(int index)
{
    // An invalid index leaves the settings, the block pointer and the current index as they were.
    if (index < 0 || index >= GetProfileCount())
        return;
    const CTargetProfile& p = *m_profiles[size_t(index)];
    m_video = p.m_video;
    m_audio = p.m_audio;
    // Points into a profile owned by m_profiles, so it is valid only until ClearProfiles; the
    // video and audio settings are copies the dialog may edit.
    m_options = &p.m_options;
    m_currentProfile = index;
}

void CTargetHandler::ClearProfiles()
{
    m_profiles.clear();
    // Cleared together with the profiles, since it pointed into one of them.
    m_options = nullptr;
    m_currentProfile = 0;
}

int32_t CTargetHandler::OptionValue(int index) const
{
    // Index 2 needs bytes 8 to 11, so the block must hold at least 12 bytes; a 10-byte block gives
    // 0.
    if (!m_options || m_options->size() < size_t(index + 1) * 4)
        return 0;
    int32_t value;
    // memcpy reads the value whatever the block's alignment, in the machine's byte order.
    std::memcpy(&value, m_options->data() + index * 4, 4);
    return value;
}

HRESULT CTargetHandler::InsertFilter(IBaseFilter* filter, IGraphBuilder* graph, IPin* pin)
{
    ComPtr<IPin> upstream;
    // The pin must already be connected; if not, ConnectedTo fails and that failure is returned
    // before anything changes.
    HRESULT hr = pin->ConnectedTo(upstream.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = graph->Disconnect(upstream.Get())) || FAILED(hr = graph->Disconnect(pin)))
        return hr;
    if (FAILED(hr = graph->AddFilter(filter, "")))
        return hr;
    ComPtr<IPin> in, out;
    // Only the filter's first input and first output pins are used.
    if (FAILED(hr = FirstPin(filter, PINDIR_INPUT, &in)) || FAILED(hr = FirstPin(filter, PINDIR_OUTPUT, &out)))
        return hr;
    if (FAILED(hr = graph->Connect(upstream.Get(), in.Get())))
        return hr;
    return graph->Connect(out.Get(), pin);
}

HRESULT CTargetHandler::InsertSampleRateConverter(IGraphBuilder* graph, IPin* pin)
{
    // 0 means as the source: no converter is added and the call succeeds.
    if (m_audio.sampleRate == 0)
        return S_OK;
    ComPtr<IBaseFilter> converter;
    HRESULT hr = CreateFilter(CLSID_SampleRateConverter, &converter);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = ConfigureModule(converter.Get(), false, { { PARAM_SampleRate, VARIANT::UI4(uint32_t(m_audio.sampleRate)) } })))
        return hr;
    return InsertFilter(converter.Get(), graph, pin);
}

HRESULT CTargetHandler::InsertFrameRateConverter(IGraphBuilder* graph, IPin* pin)
{
    if (m_video.frameRate == 0)
        return S_OK;
    ComPtr<IBaseFilter> converter;
    HRESULT hr = CreateFilter(CLSID_FrameRateConverter, &converter);
    if (FAILED(hr))
        return hr;
    // The code travels as its 32-bit pattern: -2997 arrives as 4294964299.
    hr = ConfigureModule(converter.Get(), false, { { PARAM_FrameRateCode, VARIANT::UI4(static_cast<uint32_t>(m_video.frameRate)) } });
    if (FAILED(hr))
        return hr;
    return InsertFilter(converter.Get(), graph, pin);
}

QSize CTargetHandler::FixedPictureSize() const
{
    // Only mode 1 fixes the size: 1280 x 720 in mode 1 gives QSize(1280, 720); mode 2 gives an
    // empty size, since pictures there only shrink.
    return m_video.resizeMode == 1 && m_video.width > 0 && m_video.height > 0 ? QSize(m_video.width, m_video.height) : QSize();
}

HRESULT CTargetHandler::ResizeTarget(IPin* pin, int* width, int* height) const
{
    *width = *height = 0;
    // Mode 0 keeps the source size, 1 forces the settings' size, 2 caps the source at the
    // settings' size.
    switch (m_video.resizeMode) {
    case 0:
        return S_FALSE;
    case 1:
        *width = m_video.width;
        *height = m_video.height;
        return S_OK;
    case 2: {
        CMediaType mt;
        HRESULT hr = pin->ConnectionMediaType(&mt);
        if (FAILED(hr))
            return hr;
        const BITMAPINFOHEADER* bmi = mt.BitmapHeader();
        if (!bmi)
            return E_FAIL;
        // A top-down picture reports a negative height; its size is the magnitude.
        const int sourceWidth = bmi->biWidth, sourceHeight = std::abs(bmi->biHeight);
        // With a 1280 x 720 limit, 640 x 480 keeps its size (S_FALSE), while 1000 x 1000 becomes
        // 1000 x 720: each side is capped on its own.
        if (sourceWidth < m_video.width && sourceHeight < m_video.height)
            return S_FALSE;
        *width = std::min(sourceWidth, m_video.width);
        *height = std::min(sourceHeight, m_video.height);
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

HRESULT CTargetHandler::ConfigureResizer(IBaseFilter* resizer, int width, int height)
{
    // Only exactly 1920 x 1080 also sets PARAM_ResizeFullHd.
    const bool fullHd = width == 1920 && height == 1080;
    if (fullHd)
        return ConfigureModule(resizer, false,
            { { PARAM_ResizeMode, VARIANT::UI4(1) }, { PARAM_ResizeWidth, VARIANT::UI4(uint32_t(width)) },
                { PARAM_ResizeHeight, VARIANT::UI4(uint32_t(height)) }, { PARAM_ResizeFullHd, VARIANT::UI4(1) } });
    return ConfigureModule(resizer, false,
        { { PARAM_ResizeMode, VARIANT::UI4(1) }, { PARAM_ResizeWidth, VARIANT::UI4(uint32_t(width)) },
            { PARAM_ResizeHeight, VARIANT::UI4(uint32_t(height)) } });
}

HRESULT CTargetHandler::InsertResizer(IGraphBuilder* graph, IPin* pin)
{
    int width = 0, height = 0;
    HRESULT hr = ResizeTarget(pin, &width, &height);
    // S_FALSE turns into S_OK: keeping the source size is success with no resizer added.
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    ComPtr<IBaseFilter> resizer;
    if (FAILED(hr = CreateFilter(CLSID_VideoResizer, &resizer)) || FAILED(hr = ConfigureResizer(resizer.Get(), width, height)))
        return hr;
    return InsertFilter(resizer.Get(), graph, pin);
}

} // namespace vidlume
