// The function-type dialog, shown modally through the frames' ellipsis
// button as the framer window shows it; the test acts in it like a user.
#include "../analysis/FramesTestHelpers.h"

#include "uFunction.h"
#include "uSelect.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace velmora;
using namespace velmora::test;

namespace {

// These values serve both as rows of the dialog's list and as the type stored for a frame: row 1
// reads "Maximum" and row 2 reads "Minimum".
constexpr std::int32_t Maximum = 1;
constexpr std::int32_t Minimum = 2;

// Throws when the modal widget on screen is not the dialog, so the caller's catch reports the
// failure and closes the widget.
TSelectForm* OpenDialog() {
    auto* dialog = dynamic_cast<TSelectForm*>(QApplication::activeModalWidget());
    if (!dialog)
        throw std::runtime_error("no modal TSelectForm");
    return dialog;
}

class SelectForm : public ::testing::Test {
protected:
    // Row 0 starts with type 0 and row 1 with Maximum, as the later checks of Type expect.
    SelectForm() {
        // Away from the middle of the screen, where the dialog would be
        // without a parent.
        Parent.setGeometry(20, 30, 500, 360);
        Parent.show();
        AddFrames(Frames, {{0, 1, 3, 0, 0, -1}, {Maximum, 1, 3, 0, 0, -1}});
        InstallSelectForm(Frames);
    }
    // Clicks the ellipsis button of (row, col); act runs once the dialog
    // is up. Whatever act leaves open is closed, so a failing check cannot
    // hang the test. Returns whether a dialog came up.
    bool EditButton(std::int32_t row, std::int32_t col,
                    const std::function<void(TSelectForm*)>& act) {
        // Shared ownership keeps the flag alive for the timer however late it fires.
        auto shown = std::make_shared<bool>(false);
        // The zero-delay timer runs at the first event loop turn. With a dialog up, that turn
        // happens inside the modal call below, which returns only once the dialog closes. With no
        // dialog, it happens in processEvents, and the lambda returns without setting the flag.
        QTimer::singleShot(0, [act, shown] {
            if (!QApplication::activeModalWidget())
                return;
            *shown = true;
            try {
                TSelectForm* dialog = OpenDialog();
                act(dialog);
                // Closes the dialog only if act left it open, so the modal call can return.
                if (dialog->isVisible())
                    dialog->close();
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
                // On a failure, whatever modal widget is open is closed, so EditButton still
                // returns.
                QApplication::activeModalWidget()->close();
            }
        });
        Frames.EditButton(row, col, static_cast<void*>(&Parent));
        QApplication::processEvents(); // a timer that found no dialog has run
        return *shown;
    }
    static void DoubleClick(TSelectForm* dialog, int row) {
        // The first click makes the row current before the double-click arrives, as with a real
        // mouse.
        QListWidget* list = dialog->List;
        const QPoint at = list->visualItemRect(list->item(row)).center();
        // What a user's double-click delivers: a click, then the double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }
    static void Click(TSelectForm* dialog, int row) {
        QListWidget* list = dialog->List;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // A frame's function type is the first value of its item's Params.
    std::int32_t Type(std::int32_t row) const { return Frames.Items(row)->Params.GetInt(0); }

    QWidget Parent;
    TFrames Frames;
};

TEST_F(SelectForm, IsTheDesignedFixedDialog) {
    // The form is built directly, without the frames. The title is checked exactly as the form
    // spells it.
    TSelectForm form;
    EXPECT_EQ(form.windowTitle(), "Select Fuction Type");
    EXPECT_EQ(form.size(), QSize(197, 239));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // fixed
    EXPECT_EQ(form.List->size(), QSize(181, 193));
    EXPECT_EQ(form.List->objectName(), "List");
    EXPECT_EQ(form.Button1->objectName(), "Button1");
    EXPECT_EQ(form.Button1->text(), "Ok");
    EXPECT_EQ(form.Button2->objectName(), "Button2");
    EXPECT_EQ(form.Button2->text(), "Cancel");
    EXPECT_TRUE(form.Button1->isDefault());
    EXPECT_EQ(form.ClassName(), "TSelectForm");
}

TEST_F(SelectForm, ShowsTheTypesWithTheCurrentOneCentredOverTheWindow) {
    // Column 2 of row 1 opens the dialog, with that row's current type selected. Its centre must
    // lie within 6 pixels (Manhattan distance) of the parent's centre.
    const bool shown = EditButton(1, 2, [this](TSelectForm* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select Fuction Type");
        ASSERT_EQ(dialog->List->count(), 16);
        EXPECT_EQ(dialog->List->item(0)->text(), "Mean");
        EXPECT_EQ(dialog->List->item(1)->text(), "Maximum");
        EXPECT_EQ(dialog->List->item(2)->text(), "Minimum");
        EXPECT_EQ(dialog->List->item(3)->text(), "Area");
        EXPECT_EQ(dialog->List->item(4)->text(), "Peak");
        EXPECT_EQ(dialog->List->currentRow(), Maximum);
        // Within the few pixels that the window frames add.
        const QPoint offset = dialog->frameGeometry().center() - Parent.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 6) << offset.x() << "," << offset.y();
    });
    EXPECT_TRUE(shown);
    // Closing without OK leaves the type unchanged.
    EXPECT_EQ(Type(1), Maximum); // closed without OK
}

TEST_F(SelectForm, DoubleClickOnAnItemChoosesIt) {
    EXPECT_TRUE(EditButton(1, 2, [](TSelectForm* dialog) {
        // A double-click ends the dialog with mrOk and stores the row's index as the type.
        // Choosing row 0 afterwards leaves row 0 of the frames untouched.
        DoubleClick(dialog, Minimum);
        EXPECT_EQ(dialog->ModalResult(), mrOk);
    }));
    EXPECT_EQ(Type(1), Minimum);
    EXPECT_TRUE(EditButton(1, 2, [](TSelectForm* dialog) { DoubleClick(dialog, 0); }));
    EXPECT_EQ(Type(1), 0);
    EXPECT_EQ(Type(0), 0);
}

TEST_F(SelectForm, OkAndEnterChooseTheCurrentItem) {
    // The Ok button, or Return pressed in the list, accepts whichever row is current.
    EXPECT_TRUE(EditButton(0, 2, [](TSelectForm* dialog) {
        Click(dialog, Minimum);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    }));
    EXPECT_EQ(Type(0), Minimum);
    EXPECT_TRUE(EditButton(0, 2, [](TSelectForm* dialog) {
        Click(dialog, Maximum);
        QTest::keyClick(dialog->List, Qt::Key_Return);
    }));
    EXPECT_EQ(Type(0), Maximum);
}

TEST_F(SelectForm, CancelEscapeAndClosingKeepTheType) {
    // Cancel, Escape and closing the window each end with mrCancel. The row then keeps Maximum,
    // although Minimum was current in the list.
    const std::function<void(TSelectForm*)> ends[] = {
        [](TSelectForm* dialog) { QTest::mouseClick(dialog->Button2, Qt::LeftButton); },
        [](TSelectForm* dialog) { QTest::keyClick(dialog->List, Qt::Key_Escape); },
        [](TSelectForm* dialog) { dialog->close(); },
    };
    for (const auto& end : ends) {
        EXPECT_TRUE(EditButton(1, 2, [&end](TSelectForm* dialog) {
            Click(dialog, Minimum);
            ASSERT_EQ(dialog->List->currentRow(), Minimum);
            end(dialog);
            EXPECT_EQ(dialog->ModalResult(), mrCancel);
        }));
        EXPECT_EQ(Type(1), Maximum);
    }
}

TEST_F(SelectForm, OtherColumnsShowNoDialog) {
    // Only column 2 opens the dialog; clicking any other column's button shows nothing and keeps
    // the type.
    for (std::int32_t col : {0, 1, 3, 4, 5})
        EXPECT_FALSE(EditButton(1, col, [](TSelectForm*) {})) << col;
    EXPECT_EQ(Type(1), Maximum);
}

} // namespace
