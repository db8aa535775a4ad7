#include "CSlideShowSrcDev.h"

#include "conversion/CTranscodeTask.h"
#include "devices/CTargetDevice.h"
#include "devices/IDevicePage.h"
#include "platform/com/CClassRegistry.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <tinyxml2.h>

#include <cmath>

#include <sys/stat.h>

namespace vidlume {

namespace {
    constexpr unsigned IDS_SLIDE_SHOW = 289;
    constexpr int kDevicePicture = 387;
    constexpr int kWidth = 720, kHeight = 576;
    // A slide longer than a day is taken as a day: longer ones are no slide show, and the
    // show's length stays far from what a time can hold.
    constexpr double kMaxSlideSeconds = 86400;
    // A show of thousands of slides is a fraction of this; more is no document of ours.
    constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

    // Whether there is something at the path, its name taken as the bytes it is stored as.
    bool PathExists(const QString& path)
    {
        struct stat status {};
        return !path.isEmpty() && ::stat(EncodeFileName(path).constData(), &status) == 0;
    }

    CMediaType MakeVideoFormat(QSize frame = QSize(kWidth, kHeight))
    {
        const int width = frame.width(), height = frame.height();
        CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB32);
        type.bFixedSizeSamples = true;
        type.bTemporalCompression = false;
        type.lSampleSize = uint32_t(width * height * 4);
        VIDEOINFOHEADER header {};
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = 0; // BI_RGB
        header.bmiHeader.biSizeImage = uint32_t(width * height * 4);
        type.SetVideoInfo(header);
        return type;
    }

    CMediaType MakeAudioFormat()
    {
        CMediaType type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
        WAVEFORMATEX wave {};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = 2;
        wave.nSamplesPerSec = 48000;
        wave.nAvgBytesPerSec = 192000;
        wave.nBlockAlign = 4;
        wave.wBitsPerSample = 16;
        type.SetWaveFormat(wave);
        return type;
    }

    float SlideSeconds(double seconds)
    {
        // A length too short for a float (1e-73) is no length either.
        const float kept = std::isfinite(seconds) ? float(std::min(seconds, kMaxSlideSeconds)) : 0.0f;
        return kept > 0 ? kept : 5.0f;
    }

    // What a task takes along from the build it was made from: the engine whose group pins feed
    // it, or why the show could not be built.
    struct CTaskBuild {
        ComPtr<IRenderEngine> engine;
        HRESULT built = S_OK;
    };

    REFERENCE_TIME SlideLength(float seconds)
    {
        return REFERENCE_TIME(double(seconds) * double(kUnitsPerSecond));
    }
} // namespace

CSlideShowSrcDev::CSlideShowSrcDev(IDeviceDocument* document)
    : CSourceDevice(document)
    , m_videoFormat(MakeVideoFormat())
    , m_audioFormat(MakeAudioFormat())
    , m_documentPath(DefaultDocumentPath())
{
    SetIdentity(IDS_SLIDE_SHOW, DEVICE_SlideShowSource, kSourceDevice, kDevicePicture);
    m_page = CreateDevicePage(this);
    LoadSlideShow(m_documentPath);
}

CSlideShowSrcDev::~CSlideShowSrcDev()
{
    m_page.reset();
}

QString CSlideShowSrcDev::DefaultDocumentPath()
{
    return CShell::GetAppDataFolder() + QStringLiteral("/Norvex/SlideShow.xml");
}

bool CSlideShowSrcDev::ReadSlideShow(const QByteArray& text, std::vector<std::unique_ptr<CSlideInfo>>* slides, QString* audioPath, QString* problem)
{
    tinyxml2::XMLDocument document;
    document.Parse(text.constData(), size_t(text.size()));
    const tinyxml2::XMLElement* root = document.Error() ? nullptr : document.RootElement();
    if (!root || std::strcmp(root->Name(), "slideshow") != 0) {
        if (problem)
            *problem = document.Error() ? QStringLiteral("it is no well-formed XML (%1)").arg(QString::fromUtf8(document.ErrorStr()))
                : root              ? QStringLiteral("it holds a \"%1\", not a slide show").arg(QString::fromUtf8(root->Name()))
                                    : QStringLiteral("it is empty");
        return false;
    }
    // Paths are stored as the bytes of their names (UTF-8 for any name that is text).
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("slide"); e; e = e->NextSiblingElement("slide")) {
        auto slide = std::make_unique<CSlideInfo>();
        if (const char* source = e->Attribute("source"))
            slide->path = DecodeFileName(QByteArray(source));
        if (const char* duration = e->Attribute("duration"))
            slide->duration = SlideSeconds(QByteArray(duration).trimmed().toDouble());
        slides->push_back(std::move(slide));
    }
    if (const tinyxml2::XMLElement* audio = root->FirstChildElement("audio"))
        if (const char* source = audio->Attribute("source"))
            *audioPath = DecodeFileName(QByteArray(source));
    return true;
}

bool CSlideShowSrcDev::LoadSlideShow(const QString& path)
{
    m_loadProblem.clear();
    m_unreadableDocument.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // No document yet is a new show; one that is there and will not open is the user's work.
        if (file.exists()) {
            m_loadProblem = file.errorString();
            m_unreadableDocument = path;
        }
        return false;
    }
    std::vector<std::unique_ptr<CSlideInfo>> slides;
    QString audio = m_audioPath;
    const QByteArray text = file.read(kMaxDocumentBytes + 1);
    QString problem = QStringLiteral("it is larger than %1 MB").arg(kMaxDocumentBytes / (1024 * 1024));
    if (text.size() > kMaxDocumentBytes || !ReadSlideShow(text, &slides, &audio, &problem)) {
        m_loadProblem = problem;
        m_unreadableDocument = path;
        return false;
    }
    // Every slide stays, its picture there or not: a stick that is not plugged in takes no
    // photo out of the show.
    m_slides = std::move(slides);
    m_audioPath = audio;
    return true;
}

bool CSlideShowSrcDev::SaveSlideShow(const QString& path, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\""));
    tinyxml2::XMLElement* root = document.NewElement("slideshow");
    document.InsertEndChild(root);
    for (const auto& slide : m_slides) {
        tinyxml2::XMLElement* e = root->InsertNewChildElement("slide");
        e->SetAttribute("source", EncodeFileName(slide->path).constData());
        e->SetAttribute("duration", QByteArray::number(double(slide->duration), 'f', 2).constData());
    }
    root->InsertNewChildElement("audio")->SetAttribute("source", EncodeFileName(m_audioPath).constData());
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("The folder %1 cannot be made.").arg(folder));
    // The document that could not be read goes aside, whole, before anything takes its name.
    if (!m_unreadableDocument.isEmpty() && QFileInfo(m_unreadableDocument) == QFileInfo(path) && QFileInfo::exists(path)) {
        QString aside = path + QStringLiteral(".bad");
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = path + QStringLiteral(".bad.%1").arg(n);
        QFile unreadable(path);
        if (!unreadable.rename(aside))
            return fail(QStringLiteral("The slide show document %1, which could not be read, cannot be set aside as %2: %3").arg(path, aside, unreadable.errorString()));
        m_unreadableDocument.clear();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(printer.CStr(), printer.CStrSize() - 1);
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

HRESULT CSlideShowSrcDev::BuildTimeline(QSize frame)
{
    // Each photo is fitted once, into the frame: a frame of the target's own shape leaves the
    // target nothing to box again. A size no video has falls back to the usual frame.
    if (!frame.isValid() || frame.width() < 16 || frame.height() < 16 || frame.width() > 4096 || frame.height() > 4096)
        frame = QSize(kWidth, kHeight);
    m_videoFormat = MakeVideoFormat(QSize(frame.width() & ~1, frame.height() & ~1));
    m_engine.Reset();
    m_timeline.Reset();
    m_totalLength = 0;

    ComPtr<IAMTimeline> timeline;
    HRESULT hr = CoCreateInstance(CLSID_AMTimeline, &timeline);
    if (FAILED(hr))
        return hr;

    // The groups: video (0), then sound (1).
    ComPtr<IAMTimelineComp> groupComps[2];
    const CMediaType* formats[2] = { &m_videoFormat, &m_audioFormat };
    for (int i = 0; i < 2; ++i) {
        ComPtr<IAMTimelineObj> node;
        if (FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_GROUP, node.ReleaseAndGetAddressOf())))
            return hr;
        ComPtr<IAMTimelineGroup> group;
        if (FAILED(node.As(&group)) || FAILED(node.As(&groupComps[i])))
            return E_FAIL;
        if (FAILED(hr = group->SetMediaType(formats[i])))
            return hr;
        if (i == 0 && FAILED(hr = group->SetOutputFPS(25.0)))
            return hr;
        if (FAILED(hr = timeline->AddGroup(node.Get())))
            return hr;
    }

    // Each group holds a composition, and the video composition one track of the pictures.
    ComPtr<IAMTimelineComp> comps[2];
    for (int i = 0; i < 2; ++i) {
        ComPtr<IAMTimelineObj> node;
        if (FAILED(hr = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_COMPOSITE, node.ReleaseAndGetAddressOf())))
            return hr;
        if (FAILED(hr = groupComps[i]->VTrackInsBefore(node.Get(), -1)))
            return hr;
        if (FAILED(node.As(&comps[i])))
            return E_FAIL;
    }

    auto addTrack = [&](IAMTimelineComp* comp, long priority, ComPtr<IAMTimelineTrack>* track) {
        ComPtr<IAMTimelineObj> node;
        HRESULT result = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_TRACK, node.ReleaseAndGetAddressOf());
        if (FAILED(result) || FAILED(result = comp->VTrackInsBefore(node.Get(), priority)))
            return result;
        return FAILED(node.As(track)) ? E_FAIL : S_OK;
    };
    auto addSource = [&](IAMTimelineTrack* track, REFERENCE_TIME start, REFERENCE_TIME stop, const QString& path, bool stretch) {
        ComPtr<IAMTimelineObj> node;
        HRESULT result = timeline->CreateEmptyNode(TIMELINE_MAJOR_TYPE_SOURCE, node.ReleaseAndGetAddressOf());
        if (FAILED(result))
            return result;
        ComPtr<IAMTimelineSrc> source;
        if (FAILED(node.As(&source)))
            return E_FAIL;
        if (FAILED(result = source->SetMediaTimes(start, stop)) || FAILED(result = node->SetStartStop(start, stop))
            || FAILED(result = source->SetMediaName(FileNameBytes(path))))
            return result;
        if (stretch && FAILED(result = source->SetStretchMode(RESIZEF_PRESERVEASPECTRATIO)))
            return result;
        return track->SrcAdd(node.Get());
    };

    ComPtr<IAMTimelineTrack> pictures;
    if (FAILED(hr = addTrack(comps[0].Get(), 0, &pictures)))
        return hr;
    REFERENCE_TIME t = 0;
    for (const auto& slide : m_slides) {
        const REFERENCE_TIME stop = t + SlideLength(slide->duration);
        if (FAILED(hr = addSource(pictures.Get(), t, stop, slide->path, true)))
            return hr;
        t = stop;
    }
    m_totalLength = t;
    // The music starts with the first slide and is cut at the end of the last.
    if (!m_audioPath.isEmpty()) {
        ComPtr<IAMTimelineTrack> music;
        if (FAILED(hr = addTrack(comps[1].Get(), -1, &music)) || FAILED(hr = addSource(music.Get(), 0, m_totalLength, m_audioPath, false)))
            return hr;
    }

    ComPtr<IRenderEngine> engine;
    if (FAILED(hr = CoCreateInstance(CLSID_RenderEngine, &engine)))
        return hr;
    m_timeline = timeline;
    m_engine = engine;
    if (FAILED(hr = engine->SetTimelineObject(timeline.Get())) || FAILED(hr = engine->SetRenderRange(0, m_totalLength)))
        return hr;
    return engine->ConnectFrontEnd();
}

bool CSlideShowSrcDev::CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList*)
{
    if (!target->AcceptsSource(this))
        return false;
    if (m_slides.empty()) {
        ShowError(QStringLiteral("The slide show has no photos: add some on the \"%1\" page first.").arg(GetName()), true);
        return false;
    }
    // A show with holes would be another show than the one composed: the pictures come back
    // (the drive they are on plugged in) or go out of the show first.
    const QStringList missing = GetMissingPictures();
    if (!missing.isEmpty()) {
        ShowError(QStringLiteral("The slide show is not converted: %1 cannot be found.\n%2\n"
                                 "Connect the drive they are on, or remove them from the show on the \"%3\" page.")
                      .arg(missing.size() == 1 ? QStringLiteral("one of its photos") : QStringLiteral("%1 of its photos").arg(missing.size()),
                          missing.join(QLatin1Char('\n')), GetName()),
            true);
        return false;
    }
    // A show that cannot be built (a photo that is no picture, music that cannot be read) still
    // becomes its task, which fails when it starts and says so, as any unreadable source does.
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = BuildTimeline(target->GetPictureSize());
    if (SUCCEEDED(hr))
        hr = m_engine->GetFilterGraph(graph.ReleaseAndGetAddressOf());
    auto* task = new CTranscodeTask(this, target, CStringTable::Text(IDS_SLIDE_SHOW), QString(), false, SUCCEEDED(hr) ? graph.Get() : nullptr);
    // The build is the task's from now on: its engine (and the music file it holds open) goes
    // with the task, however the task ends.
    task->SetSourceData(CTaskBuild { SUCCEEDED(hr) ? m_engine : ComPtr<IRenderEngine>(), hr });
    m_engine.Reset();
    m_timeline.Reset();
    tasks->append(task);
    return true;
}

HRESULT CSlideShowSrcDev::AddVideoSource(ITranscodeTarget*, CTranscodeTask* task)
{
    IGraphBuilder* graph = task->GetGraph();
    const auto* build = std::any_cast<CTaskBuild>(&task->GetSourceData());
    if (!graph || !build)
        return E_FAIL;
    if (FAILED(build->built))
        return build->built;
    if (!build->engine)
        return E_FAIL;
    ComPtr<IPin> video, audio;
    HRESULT hr = build->engine->GetGroupOutputPin(0, video.ReleaseAndGetAddressOf());
    if (FAILED(hr) || FAILED(hr = build->engine->GetGroupOutputPin(1, audio.ReleaseAndGetAddressOf())))
        return hr;
    IPin* videoIn = task->GetVideoInputPin();
    IPin* audioIn = task->AudioInputPin();
    if (!videoIn || !audioIn)
        return E_FAIL;
    if (FAILED(hr = graph->Connect(audio.Get(), audioIn)) || FAILED(hr = graph->Connect(video.Get(), videoIn)))
        return hr;
    ComPtr<IMediaSeeking> seeking;
    if (SUCCEEDED(video.As(&seeking)))
        task->SetSeeking(seeking.Get());
    return S_OK;
}

HRESULT CSlideShowSrcDev::BuildPreview(ComPtr<IGraphBuilder>* graph, ComPtr<IPin>* video, ComPtr<IPin>* audio)
{
    if (m_slides.empty())
        return E_FAIL;
    HRESULT hr = BuildTimeline();
    // The preview's graph holds what it plays; the device lets go of the build either way.
    const ComPtr<IRenderEngine> engine = m_engine;
    m_engine.Reset();
    m_timeline.Reset();
    if (FAILED(hr) || FAILED(hr = engine->GetFilterGraph(graph->ReleaseAndGetAddressOf())) || FAILED(hr = engine->GetGroupOutputPin(0, video->ReleaseAndGetAddressOf())))
        return FAILED(hr) ? hr : E_FAIL;
    // Sound is there even without music (silence); a preview without it still shows the pictures.
    engine->GetGroupOutputPin(1, audio->ReleaseAndGetAddressOf());
    return S_OK;
}

double CSlideShowSrcDev::GetSelectedDuration()
{
    double seconds = 0;
    for (const auto& slide : m_slides)
        seconds += slide->duration;
    return seconds;
}

void CSlideShowSrcDev::InsertSlide(int position, std::unique_ptr<CSlideInfo> slide)
{
    const bool inside = position >= 0 && position < int(m_slides.size());
    m_slides.insert(inside ? m_slides.begin() + position + 1 : m_slides.begin(), std::move(slide));
}

void CSlideShowSrcDev::RemoveSlides(QList<int> positions)
{
    // Highest first, so the positions still name the slides they named.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int position : positions)
        if (position >= 0 && position < int(m_slides.size()))
            m_slides.erase(m_slides.begin() + position);
}

void CSlideShowSrcDev::MoveSlide(int from, int to)
{
    const int count = int(m_slides.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    auto slide = std::move(m_slides[size_t(from)]);
    m_slides.erase(m_slides.begin() + from);
    m_slides.insert(m_slides.begin() + to, std::move(slide));
}

CSlideInfo* CSlideShowSrcDev::GetSlide(int position) const
{
    return position >= 0 && position < int(m_slides.size()) ? m_slides[size_t(position)].get() : nullptr;
}

bool CSlideShowSrcDev::GetCommandLineItems(const QString&, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error)
{
    if (!arguments.isEmpty()) {
        *error = QStringLiteral("\"%1\" takes no files: it converts the slide show composed in the window").arg(GetName());
        return false;
    }
    if (m_slides.empty()) {
        *error = m_loadProblem.isEmpty() ? QStringLiteral("the slide show has no photos (%1)").arg(m_documentPath)
                                         : QStringLiteral("the slide show document %1 cannot be read: %2; it is left as it is").arg(m_documentPath, m_loadProblem);
        return false;
    }
    // Listed, the show is its slides; transferred, it is one item that becomes one video.
    if (!describe) {
        items->append({ GetName(), m_documentPath });
        return true;
    }
    for (const auto& slide : m_slides) {
        QString text = QStringLiteral("%1 (%2 s)").arg(QFileInfo(slide->path).fileName(), QString::number(double(slide->duration), 'f', 2));
        if (!PathExists(slide->path))
            text += QStringLiteral(" missing");
        items->append({ text, slide->path });
    }
    return true;
}

bool CSlideShowSrcDev::IsSlideMissing(int position) const
{
    const CSlideInfo* slide = GetSlide(position);
    return slide && !PathExists(slide->path);
}

QStringList CSlideShowSrcDev::GetMissingPictures() const
{
    QStringList missing;
    for (const auto& slide : m_slides)
        if (!missing.contains(slide->path) && !PathExists(slide->path))
            missing << slide->path;
    return missing;
}

} // namespace vidlume
