/*
 * Builds the target half of a task's graph for the computer target. The constructor lists the
 * format handlers and starts on the first. AddTargetPart reserves the output in the page's folder,
 * checks the format's components, adds its encoders and hands their input pins to the task.
 * FinishGraph lets the format complete the graph, then adds the task's time grabber.
 */
#include "CComputerTgtDev.h"

#include "conversion/CAudioFileTargetHandler.h"
#include "conversion/CMPEG4TargetHandler.h"
#include "conversion/CTranscodeTask.h"
#include "conversion/CWMVTargetHandler.h"
#include "devices/DeviceGraph.h"
#include "devices/IDevicePage.h"
#include "platform/errors/ErrorReporting.h"
#include "res/CStringTable.h"

#include <QFileInfo>

namespace vidlume {

CComputerTgtDev::CComputerTgtDev(IDeviceDocument* document) : CTargetDevice(document)
{
    SetIdentity(197, DEVICE_ComputerTarget, kTargetDevice, 312);
    m_formats.push_back(std::make_unique<CMPEG4TargetHandler>());
    m_formats.push_back(std::make_unique<CWMVTargetHandler>());
    m_formats.push_back(std::make_unique<CWaveTargetHandler>());
    m_formats.push_back(std::make_unique<CM4ATargetHandler>());
    m_formats.push_back(std::make_unique<CLAMETargetHandler>());
    m_page = CreateDevicePage(this);
    // front() needs a non-empty list, which the pushes above give.
    m_currentFormat = m_formats.front().get();
}

CComputerTgtDev::~CComputerTgtDev() = default;

void CComputerTgtDev::GetFormatNames(QStringList* names) const
{
    names->clear();
    for (const auto& handler : m_formats)
        names->append(handler->GetFormatName());
}

HRESULT CComputerTgtDev::AddTargetPart(ITranscodeSource*, CTranscodeTask* task)
{
    if (!m_currentFormat)
        return E_FAIL;
    const QString extension = m_currentFormat->GetExtension();
    const QString folder = m_page ? m_page->GetFolderPath() : QString();
    // A place that is no folder (the list shows "Places" or "Computer") has nowhere to write to.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return E_FAIL;
    // The output is reserved before the graph is touched, so a failed reservation returns with the
    // graph unchanged.
    HRESULT hr = task->ReserveOutput(folder, extension);
    if (FAILED(hr))
        return hr;
    IGraphBuilder* graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    QString message, address;
    // A missing component is shown to the user with its address, and the task fails with E_FAIL
    // rather than with the check's own code.
    if (FAILED(m_currentFormat->CheckComponents(&message, &address))) {
        ShowMissingComponent(CStringTable::ReplaceAppName(message), address);
        return E_FAIL;
    }
    ComPtr<IPin> videoIn, audioIn;
    hr = m_currentFormat->AddEncoders(task->GetWritePath(), graph, &videoIn, &audioIn);
    if (FAILED(hr))
        return hr;
    task->SetInputPins(videoIn.Get(), audioIn.Get());
    return S_OK;
}

HRESULT CComputerTgtDev::FinishGraph(ITranscodeSource*, CTranscodeTask* task)
{
    if (!m_currentFormat)
        return E_FAIL;
    // The time grabber goes in only after the format has completed its graph.
    HRESULT hr = m_currentFormat->CompleteGraph();
    if (FAILED(hr))
        return hr;
    return task->InsertTimeGrabber();
}

} // namespace vidlume
