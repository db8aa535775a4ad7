/*
 * Registers the CD audio source under CLSID_CDAudioSource, with a factory that creates it and
 * answers the requested interface.
 */
#include "components/ComponentGroups.h"

#include "CCdioAudioSource.h"
#include "platform/com/CClassRegistry.h"

namespace vidlume {

void RegisterCddaComponents()
{
    CClassRegistry::Instance().Register({ CLSID_CDAudioSource, "CDDA Source", {}, 0, [](REFIID iid, void** ppv) -> HRESULT {
                                             if (!ppv)
                                                 return E_POINTER;
                                             *ppv = nullptr;
                                             // *ppv is cleared first, so a failed creation leaves
                                             // it null.
                                             auto source = MakeComObject<CCdioAudioSource>();
                                             return source ? source->QueryInterface(iid, ppv) : E_OUTOFMEMORY;
                                         } });
}

} // namespace vidlume
