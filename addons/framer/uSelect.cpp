/*
 * Builds the framer's modal list dialog and SelectItem, which fills one on the stack, preselects
 * an index, runs it modally and copies the chosen row back only on OK. InstallSelectForm plugs
 * SelectItem into TFrames as its OnSelectItem.
 */
#include "uSelect.h"

#include "qelQtHooks.h"

#include <QListWidget>
#include <QPushButton>

namespace velmora {

TSelectForm::TSelectForm(QWidget* parent)
    : TPlaceForm("TSelectForm", {QRect(0, 0, 197, 239), poDesigned, false, CenterWindowClamped},
                 parent),
      List(new QListWidget(this)), Button1(new QPushButton(QStringLiteral("Ok"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
    // Dialog border: a system menu, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromLatin1(SelectFunctionTypeCaption.data(),
                                       static_cast<int>(SelectFunctionTypeCaption.size())));

    List->setObjectName(QStringLiteral("List"));
    List->setGeometry(8, 8, 181, 193);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 208, 75, 25);
    Button1->setDefault(true);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(114, 208, 75, 25);

    // Each button ends the modal loop with its own result, so ShowModal reports which was pressed.
    SetButtonResult(Button1, mrOk);
    SetButtonResult(Button2, mrCancel);
    SetDefaultButton(Button1);
    SetCancelButton(Button2);
    QObject::connect(List, &QListWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
    List->setFocus();
}

TSelectForm::~TSelectForm() = default;

// A double-click accepts like Ok, taking whatever row the click made current.
void TSelectForm::ListDblClick() {
    SetModalResult(mrOk);
}

bool SelectItem(void* parent, const std::string& caption, const std::vector<std::string>& items,
                std::int32_t& itemIndex) {
    QWidget* over = WidgetOfHandle(parent);
    // Freed here, synchronously: no dialog of the add-on may outlive it.
    TSelectForm form(over);
    if (!caption.empty())
        form.setWindowTitle(QString::fromStdString(caption));
    for (const std::string& item : items)
        form.List->addItem(QString::fromStdString(item));
    // An index outside 0..count-1 selects no row; for example, itemIndex 5 with 3 items gives -1.
    form.List->setCurrentRow(itemIndex >= 0 && itemIndex < form.List->count() ? itemIndex : -1);
    CenterWindowClamped(over, &form);
    // Any result but mrOk leaves itemIndex as the caller passed it.
    if (form.ShowModal() != mrOk)
        return false;
    // This can be -1 when Ok was pressed with no row current.
    itemIndex = form.List->currentRow();
    return true;
}

void InstallSelectForm(TFrames& frames) {
    frames.OnSelectItem = SelectItem;
}

} // namespace velmora
