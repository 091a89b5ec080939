#include "languages/frmLanSet.h"

#include "core/TableText.h"
#include "ui/MenuBarKeys.h"
#include "ui/WindowMetrics.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <limits>

namespace {

// Twips, from the top-left corner of the client area below the menu bar.
constexpr int kClientWidth = 7365;
constexpr int kClientHeight = 3825;
constexpr int kScreenLeft = 240;
constexpr int kScreenTop = 2625;

// In pixels, so the rules do not thicken with the resolution. The odd width lets a rule centre on
// its line: 3 / 2 = 1 pixel on either side.
constexpr int kRuleWidthPixels = 3;

// Place and size are in twips, the font size in points.
struct Heading {
    const char* caption;
    int left, top, width, height;
    qreal pointSize;
    Qt::Alignment alignment;
};

constexpr std::array<Heading, 3> kHeadings{{
    {"Folder Name", 720, 120, 1575, 375, 12, Qt::AlignLeft},
    {"Folder Name (Japanese Order)", 2880, 0, 1815, 495, 9.75, Qt::AlignHCenter},
    {"Folder Name (English Order)", 5400, 0, 1575, 495, 9.75, Qt::AlignHCenter},
}};

struct ColumnPlace {
    int checkLeft;
    int textLeft;
};

// Indexed by SlotColumn.
constexpr std::array<ColumnPlace, 3> kColumns{{{240, 1080}, {2520, 3360}, {4920, 5760}}};
constexpr int kFirstRowTop = 720;
// Smaller than the control heights of 255 and 270, so a row reaches 15 or 30 twips into the one
// below.
constexpr int kRowPitch = 240;
constexpr int kCheckWidth = 735;
constexpr int kCheckHeight = 255;
constexpr int kTextWidth = 1215;
constexpr int kTextHeight = 270;

// Below the table, whose frame ends at 3255.
constexpr int kButtonTop = 3360;
constexpr int kButtonWidth = 975;
constexpr int kButtonHeight = 375;
constexpr int kOkLeft = 4680;
constexpr int kCancelLeft = 6000;
constexpr qreal kButtonPointSize = 12;

const QString kNoLanguageTitle = QStringLiteral("ZEPA103");
const QString kNoLanguageText = QStringLiteral(u"選ばれている言語がありません");

// Gives each array element its own object name: chkLangSet and 3 make chkLangSet_3.
QString indexedName(const char* array, std::size_t index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index);
}

QFrame* makeFrame(QWidget* parent, const char* name, QFrame::Shape shape, const QRect& place)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(kRuleWidthPixels);
    frame->setGeometry(place);
    return frame;
}

// A rule is centred on its line and covers both end points.
QRect horizontalRule(int left, int right, int y, qreal dpi)
{
    // QRect includes both corner points, so middle - 1 to middle + 1 is three pixels. At 96 dpi,
    // 600 twips is pixel 40 and the rule covers 39 to 41.
    const int middle = twipsToPixels(y, dpi);
    return QRect(QPoint(twipsToPixels(left, dpi), middle - kRuleWidthPixels / 2),
                 QPoint(twipsToPixels(right, dpi), middle + kRuleWidthPixels / 2));
}

QRect verticalRule(int x, int top, int bottom, qreal dpi)
{
    const int middle = twipsToPixels(x, dpi);
    return QRect(QPoint(middle - kRuleWidthPixels / 2, twipsToPixels(top, dpi)),
                 QPoint(middle + kRuleWidthPixels / 2, twipsToPixels(bottom, dpi)));
}

} // namespace

frmLanSet::frmLanSet(QWidget* mainWindow)
    : QMainWindow(mainWindow, Qt::Window)
{
    setObjectName(QStringLiteral("frmLanSet"));
    setWindowTitle(QStringLiteral("Language Setting"));
    // Only a real close deletes the window; hide() keeps it and its rows for the next showing.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window must never end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The rows were laid out for the classic 8-point dialog font; larger
    // desktop defaults would clip the short captions.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8.25);
    setFont(dialogFont);

    mnuClose = new QAction(QStringLiteral("Close"), this);
    mnuClose->setObjectName(QStringLiteral("mnuClose"));
    menuBar()->addAction(mnuClose);
    // The caption carries no mnemonic: F10, then Enter, Space or C, closes
    // the dialog from the keyboard, and so does Alt+C at once.
    auto* menuKeys = new MenuBarKeys(this);
    menuKeys->addItemKey(mnuClose, Qt::Key_C);

    // No layout: resizing the frame leaves every control where it is.
    setCentralWidget(new QWidget(this));

    const qreal dpi = logicalDpiOf(this);
    // Tab order starts where creation puts cmdOK; setTabOrder below only
    // lines the others up behind it.
    createTable(dpi);
    // The buttons are created before the rows so that cmdOK comes first in the focus chain; the
    // table's frames and labels take no keyboard focus.
    createButtons(dpi);
    createRows(dpi);

    QWidget::setTabOrder(cmdOK, cmdCancel);
    // After the two buttons the order runs slot by slot, each check box followed by its folder
    // text.
    QWidget* previous = cmdCancel;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        QWidget::setTabOrder(previous, chkLangSet[i]);
        QWidget::setTabOrder(chkLangSet[i], txtLanFolder[i]);
        previous = txtLanFolder[i];
    }

    // The client size leaves out the menu bar, whose height is added below, from its size hint
    // when heightForWidth gives none. At 96 dpi the client area is 491 by 255 pixels.
    const int clientWidth = twipsToPixels(kClientWidth, dpi);
    const int clientHeight = twipsToPixels(kClientHeight, dpi);
    const int menuHeight = menuBar()->heightForWidth(clientWidth);
    resize(clientWidth, clientHeight + (menuHeight > 0 ? menuHeight : menuBar()->sizeHint().height()));
    move(twipsToPixels(kScreenLeft, dpi), twipsToPixels(kScreenTop, dpi));

    connect(cmdOK, &QPushButton::clicked, this, &frmLanSet::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLanSet::cmdCancel_Click);
    connect(mnuClose, &QAction::triggered, this, &frmLanSet::mnuClose_Click);
}

// Must run before createRows: later siblings lie on top, and Shape1 spans the whole table, so if
// created last it would take the clicks meant for the rows.
void frmLanSet::createTable(qreal dpi)
{
    QWidget* client = centralWidget();
    Shape1 = makeFrame(client, "Shape1", QFrame::Box, twipsRect(120, 0, 6975, 3255, dpi));
    Line1 = makeFrame(client, "Line1", QFrame::HLine, horizontalRule(120, 7080, 600, dpi));
    // The rule stands in the gap between two columns: the first column's texts end at 1080 + 1215
    // = 2295 and the next check boxes start at 2520.
    Line2 = makeFrame(client, "Line2", QFrame::VLine, verticalRule(2400, 0, 3240, dpi));
    Line3 = makeFrame(client, "Line3", QFrame::VLine, verticalRule(4800, 0, 3240, dpi));

    for (std::size_t i = 0; i < kHeadings.size(); ++i) {
        const Heading& heading = kHeadings[i];
        auto* label = new QLabel(QLatin1String(heading.caption), client);
        label->setObjectName(indexedName("Label1", i));
        label->setGeometry(twipsRect(heading.left, heading.top, heading.width, heading.height, dpi));
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setFont(japaneseFont(kGothicFamily, heading.pointSize, true));
        label->setAlignment(heading.alignment | Qt::AlignTop);
        // A heading too long for its width goes on over further lines.
        label->setWordWrap(true);
        Label1[i] = label;
    }
}

void frmLanSet::createRows(qreal dpi)
{
    QWidget* client = centralWidget();
    for (const LanguageSlot& slot : kSlots) {
        // The slot's own index picks the array element, not its place in kSlots, because
        // LanguageSlots pairs row i with slot i. The tab order walks all elements, so kSlots must
        // hold every index.
        const auto i = static_cast<std::size_t>(slot.index);
        const ColumnPlace& column = kColumns[static_cast<std::size_t>(slot.column)];
        // Rows count from 1: row 1 is at 720 and row 3 at 720 + 240 * 2 = 1200.
        const int top = kFirstRowTop + kRowPitch * (slot.row - 1);

        auto* check = new QCheckBox(tableText(slot.shortName), client);
        check->setObjectName(indexedName("chkLangSet", i));
        check->setGeometry(twipsRect(column.checkLeft, top, kCheckWidth, kCheckHeight, dpi));
        // The short caption says little to a screen reader; the name says which slot.
        check->setAccessibleName(tableText(slot.builtInName) + QStringLiteral(" in use"));
        chkLangSet[i] = check;

        auto* text = new QLineEdit(tableText(slot.startText), client);
        text->setObjectName(indexedName("txtLanFolder", i));
        // QLineEdit's default limit of 32767 characters would cut a longer folder name, and O.K.
        // would then store the shortened one.
        text->setMaxLength(std::numeric_limits<int>::max());
        text->setGeometry(twipsRect(column.textLeft, top, kTextWidth, kTextHeight, dpi));
        text->setAccessibleName(tableText(slot.builtInName) + QStringLiteral(" folder name"));
        txtLanFolder[i] = text;
    }
}

void frmLanSet::createButtons(qreal dpi)
{
    QWidget* client = centralWidget();
    const auto makeButton = [&](const char* name, const char* caption, int left) {
        auto* button = new QPushButton(QLatin1String(caption), client);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(twipsRect(left, kButtonTop, kButtonWidth, kButtonHeight, dpi));
        button->setFont(japaneseFont(kGothicFamily, kButtonPointSize, true));
        // Neither button is a default one, so Enter in a folder text does not accept the rows.
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    };
    cmdOK = makeButton("cmdOK", "O.K.", kOkLeft);
    cmdCancel = makeButton("cmdCancel", "Cancel", kCancelLeft);
}

void frmLanSet::cmdOK_Click()
{
    int ticked = 0;
    for (const QCheckBox* check : chkLangSet)
        ticked += check->isChecked() ? 1 : 0;
    // The rows are never accepted with nothing ticked: after the message the first slot is ticked
    // and O.K. goes on, without a return to editing.
    if (ticked == 0) {
        QMessageBox box(QMessageBox::NoIcon, kNoLanguageTitle, kNoLanguageText, QMessageBox::Ok, this);
        box.exec();
        chkLangSet[0]->setChecked(true);
    }
    // LanguageSlots is connected directly on the same thread, so it has taken the rows before the
    // window hides.
    emit accepted();
    hide();
}

// Edits are not rolled back here. The next mnuLangSet_Click resets every tick and the texts of
// slots in use, so only text typed in an unused row remains.
void frmLanSet::cmdCancel_Click()
{
    hide();
}

// hide() does not go through closeEvent, so the window is neither discarded nor deleted.
void frmLanSet::mnuClose_Click()
{
    hide();
}

void frmLanSet::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // Hidden, the dialog keeps its rows but gives its window back to the
    // window system. A window that is only unmapped still takes keys sent
    // to it: with the keyboard elsewhere, a key sent to every window of the
    // program would be spent here, unseen, and the same key sent to the
    // main window next would arrive marked as held down (both carry the
    // same time), which Stop rightly ignores. Showing it again makes a new
    // window in the same place.
    QMetaObject::invokeMethod(this, [this] {
        if (isHidden() && testAttribute(Qt::WA_WState_Created))
            destroy();
    }, Qt::QueuedConnection);
}

// The base class decides first, as a refused close must leave the owner's pointer in place. After
// an accepted one, Qt deletes the window later from the event loop, so discarded tells the owner
// to let go of it now.
void frmLanSet::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit discarded();
}
