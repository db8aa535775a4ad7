/*
 * Serves the pin's IAsyncReader calls by asking m_reader for the filter's current reader on every
 * call and forwarding to it. Without a reader, reads and length return VFW_E_WRONG_STATE and
 * flushes do nothing. Negotiation offers and accepts only the Stream major type.
 */
#include "CAsyncReaderPin.h"

#include "CByteStreamSource.h"

namespace vidlume {

// The lambda calls filter->Reader() on each use, so a reader loaded after the pin was built is
// seen.
CAsyncReaderPin::CAsyncReaderPin(CByteStreamSource* filter)
    : CAsyncReaderPin(filter, [filter] { return filter->Reader(); })
{
}

CAsyncReaderPin::CAsyncReaderPin(CBaseFilter* filter, std::function<std::shared_ptr<CByteReader>()> reader)
    : CBasePin(filter, PINDIR_OUTPUT, "Output")
    , m_reader(std::move(reader))
{
}

HRESULT CAsyncReaderPin::QueryPinInterface(REFIID iid, void** ppv)
{
    if (iid == IAsyncReader::kIid)
        return GetInterface<IAsyncReader>(this, ppv);
    return CBasePin::QueryPinInterface(iid, ppv);
}

HRESULT CAsyncReaderPin::CheckMediaType(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Stream)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A Stream type is refused until the filter has a reader.
    return m_reader() ? S_OK : VFW_E_WRONG_STATE; // nothing loaded yet
}

HRESULT CAsyncReaderPin::GetMediaType(int index, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (index != 0)
        return S_FALSE;
    *type = CMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_NULL);
    return S_OK;
}

HRESULT CAsyncReaderPin::SyncRead(int64_t position, int32_t length, uint8_t* buffer, int32_t* read)
{
    // The local shared_ptr keeps this reader alive for the whole read, even if the filter replaces
    // its reader meanwhile.
    auto reader = m_reader();
    if (!reader) {
        if (read)
            *read = 0;
        return VFW_E_WRONG_STATE;
    }
    return reader->Read(position, length, buffer, read);
}

HRESULT CAsyncReaderPin::Length(int64_t* total, int64_t* available)
{
    auto reader = m_reader();
    return reader ? reader->Length(total, available) : VFW_E_WRONG_STATE;
}

// Without a reader there is nothing to flush, and the call still succeeds.
HRESULT CAsyncReaderPin::BeginFlush()
{
    if (auto reader = m_reader())
        reader->BeginFlush();
    return S_OK;
}

HRESULT CAsyncReaderPin::EndFlush()
{
    if (auto reader = m_reader())
        reader->EndFlush();
    return S_OK;
}

} // namespace vidlume
