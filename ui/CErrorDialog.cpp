/*
 * Keeps at most one current error window, tracked by a QPointer that becomes null when the
 * self-deleting dialog is destroyed. Report appends to that window and raises it while it is
 * visible; otherwise it creates a new one, which shows itself from its constructor. The text sits
 * in a read-only, frameless QTextEdit painted in the button colour, so it reads like a label yet
 * can be selected and scrolled.
 */
#include "CErrorDialog.h"

#include "res/CStringTable.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vidlume {

namespace {
    constexpr unsigned IDC_ICON = 1119, IDC_TEXT = 1118;
    // Because QPointer clears itself on deletion, Current never hands out a deleted window.
    QPointer<CErrorDialog> g_current;
}

CErrorDialog::CErrorDialog(const QString& text, QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // In front of its window until read, yet the program goes on: shown, never executed.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(CStringTable::AppName());
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setObjectName(QString::number(IDC_ICON));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = new QTextEdit;
    m_text->setObjectName(QString::number(IDC_TEXT));
    m_text->setReadOnly(true);
    m_text->setPlainText(text);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_text->palette();
    // The Base colour is set to the button colour so the text area blends into the dialog.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_text->setPalette(palette);
    row->addWidget(m_text, 1);
    layout->addLayout(row);
    auto* ok = new QPushButton(CStringTable::DialogText(396, 1));
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    resize(480, 200);
    show();
}

QString CErrorDialog::GetText() const
{
    return m_text->toPlainText();
}

void CErrorDialog::AddText(const QString& text)
{
    // append starts a new paragraph, and the leading newline adds a blank line between reports.
    m_text->append(QStringLiteral("\n") + text);
}

CErrorDialog* CErrorDialog::Current()
{
    // A window that exists but is hidden is not reused; the next report opens a new one.
    return g_current && g_current->isVisible() ? g_current.data() : nullptr;
}

CErrorDialog* CErrorDialog::Report(const QString& text, QWidget* parent)
{
    if (CErrorDialog* open = Current()) {
        open->AddText(text);
        open->raise();
        return open;
    }
    // The constructor has already shown the window, so the caller only receives it.
    g_current = new CErrorDialog(text, parent);
    return g_current;
}

} // namespace vidlume
