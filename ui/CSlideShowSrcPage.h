#pragma once
// The slide show's page: the list of its photos with their thumbnails and durations, adding
// photos after the selected one (several at once from the file dialog, or dropped on the page),
// removing the selected ones (Delete), a slide's properties on double-click, moving photos (drag a
// row to its new place, or Move up and Move down in the right-click menu, which also holds
// Properties and Remove), the music file, and the preview. A transfer always takes the whole show, so the list has no marks. Every change is
// saved at once, and a save that fails says why. A photo that is not there (its drive not
// plugged in) keeps its row, which says it is missing; the rows are looked at again when a drive
// comes or goes.
//
// Thumbnails are read on worker threads (a photo of many megapixels takes a while) and appear
// in their rows as they come; each file is read once while the page lives.

#include "platform/com/ComPtr.h"
#include "platform/graph/GraphInterfaces.h"
#include "ui/CDevicePage.h"

#include <QHash>
#include <QImage>
#include <QThreadPool>

#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;

namespace vidlume {

class CExStatic;
class CFlatButton;
class CMediaListCtrl;
class CSlideShowSrcDev;
struct CSlideInfo;

class CSlideShowSrcPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CSlideShowSrcPage(CBaseDevice* device);
    ~CSlideShowSrcPage() override;

    int GetTemplateID() const override { return 386; }
    void SetEraseHandler(CEraseHandler* painter) override;
    // Fills, and says once when the stored show could not be read (it is kept as it is).
    void OnFirstShow() override;
    void OnDocumentEvent(int code, CTranscodeTask* task) override;

    // Lists the slides and shows the music's path.
    void Fill();
    void OnAddPhoto();
    // Puts the pictures among the paths in the show after the slide at the position (first when
    // outside the show), in their order, and selects the last; other files are named in a message.
    void AddPhotos(const QStringList& paths, int after);
    void OnChooseMusic();
    void OnPreview();
    // Moves the selected slides one place towards the start (by -1) or the end (by 1), keeping
    // them selected; nothing moves when one of them is already at that end.
    void MoveSelected(int by);
    // The right-click menu for the selected rows: Move up, Move down, Properties, Remove, each
    // enabled when it can act. Its actions do their work when triggered.
    QMenu* MakeContextMenu(QWidget* parent);
    // Thumbnails still being read.
    int GetPendingThumbnails() const { return int(m_reading.size()); }

    // What the file dialogs and the two modal dialogs do (tests replace them): choose files for
    // a filter, several when asked (none: cancelled); edit a slide (true: OK); play a preview.
    void SetFileChooser(std::function<QStringList(const QString& filter, bool several)> choose) { m_choose = std::move(choose); }
    void SetSlideEditor(std::function<bool(CSlideInfo*)> edit) { m_edit = std::move(edit); }
    void SetPreviewer(std::function<void(IGraphBuilder*, IPin*, IPin*)> preview) { m_preview = std::move(preview); }

    CMediaListCtrl* GetMediaList() const { return m_list; }
    QLineEdit* GetAudioBox() const { return m_audio; }

    // A file dialog's filter from a table entry ("Name (*.a;*.b)|*.a;*.b|...||").
    static QString MakeFilter(const QString& table);
    // A photo as its row shows it: 64 x 48 without alpha; null when the file is no picture.
    static QImage MakeThumbnail(const QString& path);
    // Whether the file's name is one of a picture the show takes (bmp, jpg, jpeg, jpe, png).
    static bool IsPhotoFile(const QString& path);

protected:
    void OnInitDialog() override;
    // A row dragged with the left button moves its slide along as the mouse passes other rows;
    // the show is saved when the button is let go.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CSlideShowSrcDev* Device() const;
    void OnListNotify(int code);
    void ReadThumbnail(const QString& path);
    void Changed();
    void Select(const QList<int>& rows);
    void EditSelected();
    void RemoveSelected();

    CExStatic* m_heading = nullptr;
    CMediaListCtrl* m_list = nullptr;
    QPushButton* m_add = nullptr;
    CExStatic* m_audioLabel = nullptr;
    QLineEdit* m_audio = nullptr;
    CFlatButton* m_music = nullptr;
    CFlatButton* m_play = nullptr;
    QHash<QString, QImage> m_thumbnails; // null image: not a picture
    QHash<QString, bool> m_reading;
    QThreadPool m_pool; // waited for when the page goes
    std::function<QStringList(const QString&, bool)> m_choose;
    std::function<bool(CSlideInfo*)> m_edit;
    std::function<void(IGraphBuilder*, IPin*, IPin*)> m_preview;
    // A row being dragged: where the press was, and where its slide is now (-1: no drag).
    QPoint m_pressPoint;
    int m_pressedRow = -1;
    int m_draggedRow = -1;
};

} // namespace vidlume
