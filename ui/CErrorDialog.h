#pragma once
// A window with an error text. It shows itself when made and deletes itself when closed, so its
// creator never keeps or deletes it. It is modal to the window it belongs to (it cannot drop
// behind it) without holding up the program: the queue goes on while it is open. Errors that
// come while one is open join it as further lines, so a batch of failures is one window.

#include <QDialog>
#include <QPointer>

class QTextEdit;

namespace vidlume {

class CErrorDialog final : public QDialog {
    Q_OBJECT
public:
    // text has had "§APPNAME§" replaced already.
    explicit CErrorDialog(const QString& text, QWidget* parent = nullptr);
    QString GetText() const;
    // Shows the text: in the error window open now, as a further line, or in a new one over the
    // parent. Returns the window (it deletes itself when closed).
    static CErrorDialog* Report(const QString& text, QWidget* parent);
    // The error window open now, or null.
    static CErrorDialog* Current();
    void AddText(const QString& text);

private:
    QTextEdit* m_text;
};

} // namespace vidlume
