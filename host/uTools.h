// The options dialog: the boxer's cells, marking buttons and mark symbol,
// the speed-mode point limit, the recent-files count, compression, and the
// list and order of the reader plug-ins.
#pragma once

#include "qelDialogs.h"
#include "qelForms.h"

#include <QPointer>

#include <string>

class QCheckBox;
class QHideEvent;
class QLineEdit;
class QListWidget;
class QMouseEvent;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace velmora {
class TBoxer;
}

namespace velmora::host {

class TMainForm;

// Made anew for each use and shown modally: every open reads the main
// window's state afresh. Ok and Apply write it back; Cancel leaves what an
// earlier Apply wrote.
class TToolsDlg : public TPlaceForm {
public:
    explicit TToolsDlg(TMainForm& main);
    ~TToolsDlg() override;

    // --- Controls, by their names -------------------------------------------
    QTabWidget* PageControl = nullptr;
    QWidget* GgPage = nullptr;
    QWidget* CcPage = nullptr;
    QWidget* RRPage = nullptr;
    QWidget* DebugPage = nullptr;
    QSpinBox* BxCols = nullptr;
    QSpinBox* BxRows = nullptr;
    QCheckBox* BxLeft = nullptr;
    QCheckBox* BxRight = nullptr;
    QSpinBox* GgSMPoints = nullptr;
    QSpinBox* RecentFilesCount = nullptr;
    QCheckBox* Compress = nullptr;
    QLineEdit* BxMark = nullptr;
    QListWidget* RR = nullptr;
    QToolButton* RRUp = nullptr;
    QToolButton* RRDown = nullptr;
    QPushButton* RRAdd = nullptr;
    QPushButton* RRProps = nullptr;
    QPushButton* RRRemove = nullptr;
    QCheckBox* RRSaveMemory = nullptr;
    QCheckBox* zzzShowCtrlTab = nullptr;
    QCheckBox* zzzShowActiveControlOnCtrlShiftAltF1 = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnApply = nullptr;
    // The reader-selection dialog; it keeps its folder while the options
    // dialog lives.
    TFileDialog RRGetOne{TFileDialog::dkOpen};

    // --- Handlers -------------------------------------------------------------
    void FormCreate();
    // Cells, points or mark symbol changed: the boxer stops painting until
    // the dialog closes, so applying them repaints it once.
    void NoRepaintBox();
    void ApplyTrue();
    void BtnApplyClick();
    void FormClose();
    void RRRemoveClick();
    // tag -1 moves the selected reader up, +1 down.
    void RRMoveItem(int tag);
    void RRPropsClick();
    void RRAddClick();
    void FormDblClick();

protected:
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildColorsPage();
    QWidget* BuildReadersPage();
    QWidget* BuildDebugPage();
    void BuildButtons();
    void ConnectHandlers();
    // The list box's own comparison: case-blind; -1 when absent.
    int IndexOfReader(const std::string& path) const;
    std::string ReaderAt(int row) const;
    // False when cancelled or nothing was found: the list is unchanged.
    bool ScanFolderForReaders();
    bool AddReaderFromFile();

    TMainForm& FMain;
    // The main window's boxer; guarded, since the dialog may outlive it
    // while the main window is torn down.
    QPointer<TBoxer> FBoxer;
    bool FBoxerUpdating = false; // this dialog put the boxer in its updating state
};

} // namespace velmora::host
