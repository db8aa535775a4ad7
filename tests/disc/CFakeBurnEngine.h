#pragma once
// A burning engine whose burns are scripted: the burner names it offers, the progress each poll
// reports and how a burn ends. It burns nothing and records what it was asked. Any thread may
// call it, as the engine may be.

#include "platform/com/CComObject.h"
#include "platform/disc/IBurnEngine.h"
#include "platform/graph/GraphInterfaces.h"

#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

namespace vidlume::test {

class CFakeBurnEngine final : public CComObject<IBurnEngine> {
public:
    struct Step {
        float total;
        float current;
        QString text;
    };

    explicit CFakeBurnEngine(QStringList names = { QStringLiteral("H: Test Burner") }) : m_names(std::move(names)) { }

    // Each poll of a burn reports the next step; the poll of the last one also reports finished.
    void SetSteps(std::vector<Step> steps)
    {
        std::lock_guard lock(m_lock);
        m_steps = std::move(steps);
    }
    // How the burns end: failed with this text, or (empty text) sound.
    void SetFailure(QString error)
    {
        std::lock_guard lock(m_lock);
        m_error = std::move(error);
    }
    // Called as a burn starts (on the caller's thread, without the engine's lock).
    void SetOnBurn(std::function<void()> onBurn) { m_onBurn = std::move(onBurn); }

    QString GetBurntImage() const { return Locked(m_image); }
    QString GetBurntFolder() const { return Locked(m_folder); }
    QString GetBurntDrive() const { return Locked(m_drive); }
    int GetAborts() const { return Locked(m_aborts); }

    HRESULT QueryBurnProgress(float* total, float* current, QString* text, bool* finished) override
    {
        std::lock_guard lock(m_lock);
        if (!m_burning || m_steps.empty()) {
            m_burning = false;
            *finished = true;
            return S_OK;
        }
        const Step& step = m_steps[m_next++];
        *total = step.total;
        *current = step.current;
        *text = step.text;
        m_burning = m_next < m_steps.size();
        *finished = !m_burning;
        return S_OK;
    }
    HRESULT QueryBurnResult(bool* failed, QString* error) override
    {
        std::lock_guard lock(m_lock);
        *failed = m_aborted || !m_error.isEmpty();
        *error = m_aborted ? QStringLiteral("The burn was aborted.") : m_error;
        return S_OK;
    }
    HRESULT AbortBurn() override
    {
        std::lock_guard lock(m_lock);
        ++m_aborts;
        if (!m_burning)
            return S_FALSE;
        m_burning = false;
        m_aborted = true;
        return S_OK;
    }
    HRESULT GetBurnerCount(uint16_t* count) override
    {
        *count = uint16_t(m_names.size());
        return S_OK;
    }
    HRESULT GetBurnerName(uint16_t index, QString* name) override
    {
        if (index >= m_names.size())
            return E_INVALIDARG;
        *name = m_names[index];
        return S_OK;
    }
    HRESULT BurnIsoImage(const QString& imagePath, const QString& drive) override { return Start(&m_image, imagePath, drive); }
    HRESULT BurnVideoFolder(const QString& folder, const QString& drive) override { return Start(&m_folder, folder, drive); }

private:
    template <class T>
    T Locked(const T& value) const
    {
        std::lock_guard lock(m_lock);
        return value;
    }
    HRESULT Start(QString* what, const QString& path, const QString& drive)
    {
        {
            std::lock_guard lock(m_lock);
            if (m_burning)
                return VFW_E_WRONG_STATE;
            bool known = false;
            for (const QString& name : m_names)
                known = known || name.left(2) == drive;
            if (!known)
                return E_INVALIDARG;
            *what = path;
            m_drive = drive;
            m_burning = true;
            m_aborted = false;
            m_next = 0;
        }
        if (m_onBurn)
            m_onBurn();
        return S_OK;
    }

    const QStringList m_names;
    mutable std::mutex m_lock;
    std::vector<Step> m_steps { { 0.5f, 0.5f, QStringLiteral("Writing") }, { 1.0f, 1.0f, QStringLiteral("Closing the disc") } };
    QString m_error;
    std::function<void()> m_onBurn;
    size_t m_next = 0;
    bool m_burning = false;
    bool m_aborted = false;
    int m_aborts = 0;
    QString m_image;
    QString m_folder;
    QString m_drive;
};

} // namespace vidlume::test
