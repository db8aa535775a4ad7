/*
 * Builds an MP4 conversion graph in two calls. AddEncoders creates the selected video and audio
 * encoders and, for a real video encoder, a resizer whose input becomes the video input. Once the
 * caller has connected the source, CompleteGraph sizes the resizer, connects it to the encoder and
 * adds a frame-rate converter. It then adds and configures the MP4 multiplexer, wires the encoder
 * outputs to it and ends with a file writer. Release drops the kept references at the start of
 * AddEncoders and after a successful CompleteGraph. CM4ATargetHandler swaps the profiles for one
 * whose video codec is the null video sink.
 */
#include "CMPEG4TargetHandler.h"

#include "conversion/GraphSteps.h"
#include "platform/files/FileNames.h"
#include "res/CStringTable.h"

#include <array>

namespace vidlume {

namespace {

    // Indexed by AudioBitrateIndex, 0 through 27; the encoder is configured with the index, not
    // the rate.
    const int kAacBitrates[] = { 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 1024 };

    std::unique_ptr<CTargetProfile> Mpeg4Profile(unsigned nameId, int width, int height, int videoKbps, std::array<int32_t, 3> options)
    {
        const CVideoSettings video { CLSID_H264Encoder, 1, width, height, 0, videoKbps };
        const CAudioSettings audio { CLSID_AACEncoder, 44100, 128 };
        // The three option values travel as 12 raw bytes and come back through OptionValue: 0 for
        // the encoder device option, 1 for the brand, 2 for the multiplexer flags.
        return std::make_unique<CTargetProfile>(nameId, &video, &audio, options.data(), sizeof options);
    }

} // namespace

CMPEG4TargetHandler::CMPEG4TargetHandler()
{
    AddProfile(Mpeg4Profile(10003, 320, 240, 600, { 15, 0, 3 }));
    AddProfile(Mpeg4Profile(10004, 480, 360, 970, { 0, 0, 3 }));
    AddProfile(Mpeg4Profile(10011, 1024, 768, 2000, { 2, 0, 3 }));
    SelectProfile(0);
}

CMPEG4TargetHandler::~CMPEG4TargetHandler() = default;

void CMPEG4TargetHandler::GetAudioCodec(int, QString* name, CLSID* clsid) const
{
    *name = CStringTable::LoadString(10006);
    *clsid = CLSID_AACEncoder;
}

void CMPEG4TargetHandler::GetVideoCodec(int index, QString* name, CLSID* clsid) const
{
    // Any other index leaves name and clsid untouched.
    if (index == 0) {
        *name = CStringTable::LoadString(10007);
        *clsid = CLSID_H264Encoder;
    } else if (index == 1) {
        *name = CStringTable::LoadString(10008);
        *clsid = CLSID_MPEG4Encoder;
    }
}

void CMPEG4TargetHandler::GetAudioBitrates(QList<int>* rates) const
{
    for (int r : kAacBitrates)
        *rates << r;
}

int CMPEG4TargetHandler::AudioBitrateIndex(int kbps)
{
    // For example, 128 gives 18 and 100 gives 17 (112). Above 512 the loop finds nothing and 27,
    // the 1024 entry, is returned.
    for (int i = 0; i < 27; ++i)
        if (kAacBitrates[i] >= kbps)
            return i;
    return 27;
}

void CMPEG4TargetHandler::Release()
{
    m_videoEncoder.Reset();
    m_audioEncoder.Reset();
    m_resizer.Reset();
    m_graph.Reset();
}

HRESULT CMPEG4TargetHandler::AddEncoders(const QString& outputPath, IGraphBuilder* graph, ComPtr<IPin>* videoInput, ComPtr<IPin>* audioInput)
{
    // Clears references left by an earlier run or a failed CompleteGraph.
    Release();
    m_outputPath = outputPath;
    m_graph = graph;
    HRESULT hr = CreateFilter(m_video.codec, &m_videoEncoder);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = graph->AddFilter(m_videoEncoder.Get(), "Video Encoder")))
        return hr;
    ComPtr<IMediaTypeConfig> typeConfig;
    // Only an encoder with IMediaTypeConfig is typed; the null video sink of the M4A profile is
    // one such.
    if (SUCCEEDED(m_videoEncoder.As(&typeConfig)))
        typeConfig->SetMediaType(MEDIATYPE_Video, GUID_NULL);
    if (FAILED(hr = CreateFilter(m_audio.codec, &m_audioEncoder)))
        return hr;
    if (FAILED(hr = graph->AddFilter(m_audioEncoder.Get(), "Audio Encoder")))
        return hr;
    if (m_video.codec != CLSID_NullVideoSink) {
        // The source's pictures meet the resizer, which takes every size, not the encoder, which
        // takes even ones only.
        if (FAILED(hr = CreateFilter(CLSID_VideoResizer, &m_resizer)) || FAILED(hr = graph->AddFilter(m_resizer.Get(), "Video Resizer")))
            return hr;
        // The resizer is not yet tied to the encoder: its target size is worked out in
        // CompleteGraph from the connected source.
        if (FAILED(hr = FirstPin(m_resizer.Get(), PINDIR_INPUT, videoInput)))
            return hr;
    } else if (FAILED(hr = FindPinById(m_videoEncoder.Get(), "In", videoInput))) {
        return hr;
    }
    return FindPinById(m_audioEncoder.Get(), "In", audioInput);
}

HRESULT CMPEG4TargetHandler::CompleteGraph()
{
    // AddEncoders must have succeeded first.
    if (!m_graph || !m_videoEncoder || !m_audioEncoder)
        return E_UNEXPECTED;
    ComPtr<IPin> videoIn;
    HRESULT hr = m_resizer ? FirstPin(m_resizer.Get(), PINDIR_INPUT, &videoIn) : FindPinById(m_videoEncoder.Get(), "In", &videoIn);
    if (FAILED(hr))
        return hr;
    // A sound file sent to a video format leaves the video encoder without input: the file then
    // holds the sound alone rather than failing.
    ComPtr<IPin> videoSource;
    // The null video sink always counts as having a picture, so it stays in the graph to take the
    // video.
    const bool hasPicture = m_video.codec == CLSID_NullVideoSink || SUCCEEDED(videoIn->ConnectedTo(videoSource.ReleaseAndGetAddressOf()));
    if (!hasPicture) {
        if (FAILED(hr = m_graph->RemoveFilter(m_videoEncoder.Get())) || FAILED(hr = m_graph->RemoveFilter(m_resizer.Get())))
            return hr;
    } else if (m_resizer) {
        // ResizeTarget reads the source through videoIn, so this runs only after the caller's
        // connection.
        int width = 0, height = 0;
        if (FAILED(hr = ResizeTarget(videoIn.Get(), &width, &height)) || FAILED(hr = ConfigureResizer(m_resizer.Get(), width, height)))
            return hr;
        ComPtr<IPin> resized, encoderIn;
        if (FAILED(hr = FirstPin(m_resizer.Get(), PINDIR_OUTPUT, &resized)) || FAILED(hr = FindPinById(m_videoEncoder.Get(), "In", &encoderIn))
            || FAILED(hr = m_graph->Connect(resized.Get(), encoderIn.Get())))
            return hr;
        if (FAILED(hr = InsertFrameRateConverter(m_graph.Get(), videoIn.Get())))
            return hr;
    }
    ComPtr<IBaseFilter> multiplexer;
    if (FAILED(hr = CreateFilter(CLSID_MP4Multiplexer, &multiplexer)))
        return hr;
    if (FAILED(hr = m_graph->AddFilter(multiplexer.Get(), "")))
        return hr;
    // The audio encoder is configured even without sound; the video encoder only when a picture
    // arrives.
    if (FAILED(hr = ConfigureMultiplexer(multiplexer.Get())) || FAILED(hr = ConfigureAudioEncoder())
        || (hasPicture && FAILED(hr = ConfigureVideoEncoder())))
        return hr;

    ComPtr<IPin> audioOut, videoOut, input0, input1, audioIn, audioSource;
    if (FAILED(hr = FindPinById(m_audioEncoder.Get(), "Out", &audioOut)))
        return hr;
    if (FAILED(hr = FindPinById(multiplexer.Get(), "Input 0", &input0)))
        return hr;
    // A video without sound leaves the audio encoder without input; the file then has no
    // audio track rather than failing.
    const bool hasSound = SUCCEEDED(FindPinById(m_audioEncoder.Get(), "In", &audioIn))
        && SUCCEEDED(audioIn->ConnectedTo(audioSource.ReleaseAndGetAddressOf()));
    // Video takes Input 0 and sound Input 1. When the video filter has no "Out" pin, as with the
    // null sink, or there is no picture, audio takes Input 0 instead.
    if (hasPicture && SUCCEEDED(FindPinById(m_videoEncoder.Get(), "Out", &videoOut))) {
        if (FAILED(hr = FindPinById(multiplexer.Get(), "Input 1", &input1)))
            return hr;
        if (FAILED(hr = m_graph->ConnectDirect(videoOut.Get(), input0.Get(), nullptr)))
            return hr;
        if (hasSound && FAILED(hr = m_graph->ConnectDirect(audioOut.Get(), input1.Get(), nullptr)))
            return hr;
    } else if (FAILED(hr = m_graph->ConnectDirect(audioOut.Get(), input0.Get(), nullptr))) {
        return hr;
    }

    ComPtr<IBaseFilter> writer;
    if (FAILED(hr = CreateFilter(CLSID_FileWriter, &writer)))
        return hr;
    ComPtr<IFileSinkFilter> sink;
    if (FAILED(writer.As(&sink)))
        return E_FAIL;
    if (FAILED(hr = sink->SetFileName(FileNameBytes(m_outputPath), nullptr)))
        return hr;
    if (FAILED(hr = m_graph->AddFilter(writer.Get(), "")))
        return hr;
    ComPtr<IPin> muxOut, writerIn;
    if (FAILED(hr = FindPinById(multiplexer.Get(), "Output", &muxOut)) || FAILED(hr = FindPinById(writer.Get(), "in", &writerIn)))
        return hr;
    if (FAILED(hr = m_graph->ConnectDirect(muxOut.Get(), writerIn.Get(), nullptr)))
        return hr;
    // Only reached on success; after a failure the references stay until the next AddEncoders.
    Release();
    return S_OK;
}

HRESULT CMPEG4TargetHandler::ConfigureMultiplexer(IBaseFilter* multiplexer)
{
    return ConfigureModule(multiplexer, true, { { PARAM_Mp4Brand, VARIANT::I4(OptionValue(1)) }, { PARAM_Mp4Flags, VARIANT::I4(OptionValue(2)) } });
}

HRESULT CMPEG4TargetHandler::ConfigureAudioEncoder()
{
    return ConfigureModule(m_audioEncoder.Get(), true, { { PARAM_BitRate, VARIANT::I4(AudioBitrateIndex(m_audio.bitRate)) } });
}

HRESULT CMPEG4TargetHandler::ConfigureVideoEncoder()
{
    if (m_video.codec == CLSID_NullVideoSink)
        return S_OK;
    const Guid& stream = m_video.codec == CLSID_H264Encoder ? PARAM_AvcStream : PARAM_Mpeg4Stream;
    HRESULT hr = ConfigureModule(m_videoEncoder.Get(), false, { { PARAM_EncoderDeviceOption, VARIANT::I4(OptionValue(0)) }, { stream, VARIANT::I4(1) } });
    if (FAILED(hr))
        return hr;
    // The profile's rate is in kbit/s and is sent in bit/s: 600 becomes 600000.
    return ConfigureModule(m_videoEncoder.Get(), false, { { PARAM_RateControl, VARIANT::I4(0) }, { PARAM_BitRate, VARIANT::I4(m_video.bitRate * 1000) } });
}

CM4ATargetHandler::CM4ATargetHandler()
{
    // Removes the three profiles the base constructor added, so this single audio-only profile is
    // index 0.
    ClearProfiles();
    const CVideoSettings video { CLSID_NullVideoSink, 0, 0, 0, 0, 0 };
    const CAudioSettings audio { CLSID_AACEncoder, 0, 128 };
    const int32_t options[3] = { 0, 0, 0 };
    AddProfile(std::make_unique<CTargetProfile>(10010, &video, &audio, options, sizeof options));
    SelectProfile(0);
}

} // namespace vidlume
