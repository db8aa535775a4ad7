#pragma once
// IModuleConfig over a CModuleParameters store, for component authors: derive from it beside the
// filter base (its IUnknown methods come from there, with VIDLUME_UNKNOWN_VIA), hand it out for
// IModuleConfig::kIid in QueryOtherInterface, and read the committed values from m_parameters.
//
// SetValue, GetValue and SetDefState go to the store; CommitChanges makes the pending values
// current. A component that must refuse a commit in some state (a new output size while the
// output is connected) overrides CommitChanges and calls m_parameters.Commit() itself.

#include "platform/graph/CModuleParameters.h"
#include "platform/graph/ModuleParameterIds.h"

#include <utility>
#include <vector>

namespace vidlume {

class CModuleConfig : public IModuleConfig {
public:
    HRESULT SetValue(const Guid& parameter, const VARIANT& value) override { return m_parameters.Set(parameter, value); }
    HRESULT GetValue(const Guid& parameter, VARIANT* value) override { return m_parameters.Get(parameter, value); }
    HRESULT IsSupported(const Guid& parameter) override { return m_parameters.Has(parameter) ? S_OK : m_unsupported; }
    HRESULT SetDefState() override
    {
        m_parameters.SetDefaults();
        return S_OK;
    }
    HRESULT CommitChanges() override
    {
        m_parameters.Commit();
        return S_OK;
    }

protected:
    // unsupported: what IsSupported answers for a GUID that is none of the parameters (the
    // components differ: S_FALSE for some, E_INVALIDARG for others).
    explicit CModuleConfig(std::vector<CModuleParameters::Definition> definitions, HRESULT unsupported = E_INVALIDARG)
        : m_parameters(std::move(definitions))
        , m_unsupported(unsupported)
    {
    }
    ~CModuleConfig() = default;

    CModuleParameters m_parameters;

private:
    const HRESULT m_unsupported;
};

} // namespace vidlume
