#pragma once
// A burning engine whose burns are scripted: the burner names it offers, the progress each poll
// reports, how a burn ends and what its discs hold. It burns nothing and records what it was
// asked. As a real engine, a burn that fails or is aborted stops where it was: its progress never
// reaches the end. Any thread may call it, as the engine may be.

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
    // A failing burn stops before its last step: that poll reports it finished where the step
    // before it left it.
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
    // What GetDiscCapacity answers for every drive: bytes, or (negative) that it cannot tell.
    void SetCapacity(int64_t bytes)
    {
        std::lock_guard lock(m_lock);
        m_capacity = bytes;
    }

    QString GetBurntImage() const { return Locked(m_image); }
    QString GetBurntFolder() const { return Locked(m_folder); }
    QString GetVolumeName() const { return Locked(m_volumeName); }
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
        const bool last = m_next + 1 >= m_steps.size();
        // A failing burn stops where the step before left it (at nothing, when there was none).
        const Step step = !last || m_error.isEmpty() ? m_steps[m_next] : m_next > 0 ? m_steps[m_next - 1] : Step { 0.0f, 0.0f, QString() };
        ++m_next;
        *total = step.total;
        *current = step.current;
        *text = step.text;
        m_burning = !last;
        *finished = last;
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
    HRESULT BurnVideoFolder(const QString& folder, const QString& drive, const QString& volumeName) override
    {
        {
            std::lock_guard lock(m_lock);
            m_volumeName = volumeName;
        }
        return Start(&m_folder, folder, drive);
    }
    HRESULT GetDiscCapacity(const QString& drive, int64_t* bytes) override
    {
        std::lock_guard lock(m_lock);
        *bytes = -1;
        bool known = false;
        for (const QString& name : m_names)
            known = known || name.left(2) == drive;
        if (!known)
            return E_INVALIDARG;
        if (m_burning)
            return VFW_E_WRONG_STATE;
        if (m_capacity < 0)
            return S_FALSE;
        *bytes = m_capacity;
        return S_OK;
    }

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
    int64_t m_capacity = -1;
    std::function<void()> m_onBurn;
    size_t m_next = 0;
    bool m_burning = false;
    bool m_aborted = false;
    int m_aborts = 0;
    QString m_image;
    QString m_folder;
    QString m_volumeName;
    QString m_drive;
};

} // namespace vidlume::test
