#include "dialogs/colorchooser.h"

#include "colour/qtcolor.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QWidget>

namespace ColorChooser {

namespace {

void setQtCustomColors(const CustomColors *colours)
{
    for (int i = 0; i < CustomColorCount; ++i) {
        const ColorValue value = colours ? (*colours)[static_cast<std::size_t>(i)] : ColorWhite;
        QColorDialog::setCustomColor(i, toQColor(value));
    }
}

QWidget *ownerWindow(WId id)
{
    if (id == 0)
        return nullptr;
    QWidget *widget = QWidget::find(id);
    return widget ? widget->window() : nullptr;
}

} // namespace

bool chooseColor(ChooseColorRecord &record)
{
    // Widgets need a QApplication; without one there is no dialog to show.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;

    setQtCustomColors(record.lpCustColors);

    // On the heap and guarded: if the owner goes away while the dialog is open, it takes
    // the dialog with it.
    QPointer<QColorDialog> dialog
        = new QColorDialog(toQColor(record.rgbResult), ownerWindow(record.hwndOwner));
    // Qt's own dialog on every desktop: a native one would not show our custom colours.
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;

    bool chosen = false;
    if (dialog) {
        if (accepted) {
            const QColor selected = dialog->selectedColor();
            record.rgbResult = fromQColor(selected.isValid() ? selected : dialog->currentColor());
            chosen = true;
        }
        if (record.lpCustColors) {
            for (int i = 0; i < CustomColorCount; ++i)
                (*record.lpCustColors)[static_cast<std::size_t>(i)]
                    = fromQColor(QColorDialog::customColor(i));
        }
    }
    // White again before the dialog is destroyed: that is when Qt writes them to the
    // user's settings.
    setQtCustomColors(nullptr);
    delete dialog.data();
    return chosen;
}

qint32 extendedError()
{
    return 0;
}

} // namespace ColorChooser
