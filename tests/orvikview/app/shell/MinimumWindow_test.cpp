// The main window at its smallest: the page stack's floor, a huge stored size, the canvas and
// every channel of an LN93 within reach, and every label, button and list text of the pages and
// their dialogs whole at the start-up font, in English and Chinese.
#include "orvikview/pages/CLnView.h"
#include "orvikview/project/sViewProject.h"
#include "orvikview/views/viewPusherItem.h"
#include "orvikview/views/viewPushers.h"
#include "tests/orvikview/MainWndLookup.h"
#include "tests/orvikview/app/shell/MinimumWindowFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

#include <cmath>
#include <functional>

namespace {

using namespace minwnd;

// --- the text-fit walk ---

QString withoutMnemonic(QString text)
{
    // A doubled ampersand stands for a literal one, so it is parked as a control character while
    // the single mnemonic marks are removed. "Mix && &Go" becomes "Mix & Go"; removing the marks
    // first would lose the literal too.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Takes the widest line for the width and puts leading only between lines: two lines of height 16
// with leading 1 need 33. An empty text still counts as one line.
QSize plainTextSize(const QFontMetrics& fm, const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& l : lines)
        width = std::max(width, fm.horizontalAdvance(l));
    return QSize(width, fm.height() * lines.size() + fm.leading() * (lines.size() - 1));
}

QString describe(const QWidget* w, const QString& text, QSize need, QSize have)
{
    // Names are prepended while climbing, so the outermost comes first and the widget itself last.
    // Unnamed objects are skipped, and the climb ends at the nearest window that has a name.
    QString path;
    for (const QObject* o = w; o != nullptr; o = o->parent()) {
        if (!o->objectName().isEmpty()) {
            path = o->objectName() + QStringLiteral("/") + path;
            if (qobject_cast<const QWidget*>(o) != nullptr && static_cast<const QWidget*>(o)->isWindow())
                break;
        }
    }
    // Line breaks are written as \n so that each finding stays on one line of the test output.
    return QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
        .arg(path, QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")))
        .arg(need.width())
        .arg(need.height())
        .arg(have.width())
        .arg(have.height());
}

// A label's text against its contents box; a pixmap, an empty or an elided text passes.
void checkLabel(const QLabel* l, QStringList& clipped)
{
    const QString text = l->text();
    if (text.isEmpty() || text.contains(QChar(0x2026)))
        return;
    // contentsRect does not take off the label's own margin, so a 100x20 contents area with margin
    // 2 leaves a box of 96x16.
    const int m = l->margin();
    QRect box = l->contentsRect().adjusted(m, m, -m, -m);
    const bool rich = l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    QSize need;
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        // A text document has a margin of its own by default, which would be counted as needed
        // space.
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (l->wordWrap())
            doc.setTextWidth(box.width());
        // With wrapping on, the ideal width can still exceed the box when a single word is too
        // long to break. Fractions are rounded up so that a partly cut pixel counts.
        need = QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
    } else if (l->wordWrap()) {
        // The needed width is set to the box width, so only the height can fail here.
        // heightForWidth includes the label's margin, which comes off again because the box is
        // already without it.
        need = QSize(box.width(), l->heightForWidth(l->contentsRect().width()) - 2 * m);
    } else {
        need = plainTextSize(l->fontMetrics(), text);
    }
    if (need.width() > box.width() || need.height() > box.height())
        clipped << describe(l, text, need, box.size());
}

// Asks the button's own style for the area left to the contents, so that style sheet padding and
// check indicators are taken into account, and compares the text without mnemonic marks against
// it. Buttons that are neither push, check nor radio buttons are left out.
void checkButton(const QAbstractButton* b, QStringList& clipped)
{
    const QString text = withoutMnemonic(b->text());
    if (text.isEmpty())
        return;
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    // The option is filled by hand because the widgets' initStyleOption is protected; the combo
    // and spin box checks do the same.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (qobject_cast<const QCheckBox*>(b) != nullptr)
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b) != nullptr)
        contents = QStyle::SE_RadioButtonContents;
    else if (qobject_cast<const QPushButton*>(b) == nullptr)
        return; // tool buttons and painted buttons lay out their own texts
    const QRect box = b->style()->subElementRect(contents, &opt, b);
    QSize need = plainTextSize(b->fontMetrics(), text);
    // A push button's contents area holds icon and text together, so a 60 pixel text beside a 16
    // pixel icon needs 60 + 16 + 4 = 80.
    if (contents == QStyle::SE_PushButtonContents && !b->icon().isNull())
        need.rwidth() += b->iconSize().width() + 4;
    if (need.width() > box.width() || need.height() > box.height())
        clipped << describe(b, text, need, box.size());
}

// Every entry of a list, since any of them can be the chosen one.
void checkCombo(const QComboBox* c, QStringList& clipped)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    const QRect box = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    for (int i = 0; i < c->count(); ++i) {
        const QSize need = plainTextSize(c->fontMetrics(), c->itemText(i));
        // Only the width decides; the height is carried along for the message.
        if (need.width() > box.width())
            clipped << describe(c, c->itemText(i), need, box.size());
    }
}

// A spin box's widest value (with its suffix) against its edit field.
void checkSpinBox(const QAbstractSpinBox* s, QStringList& clipped)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(s);
    opt.frame = s->hasFrame();
    opt.buttonSymbols = s->buttonSymbols();
    // The up and down buttons are named as present so that the style can leave room for them
    // beside the edit field.
    opt.subControls =
        QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect box = s->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, s);
    const QString text = s->text();
    // Measures the text the box shows at this moment, with 2 pixels to spare: a 40 pixel text
    // needs 42.
    const QSize need(s->fontMetrics().horizontalAdvance(text) + 2, s->fontMetrics().height());
    if (need.width() > box.width())
        clipped << describe(s, text, need, box.size());
}

// Sends each visible label, button, combo box and spin box below the root to its check and gathers
// the findings; the root itself is not measured.
QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Hidden widgets may not have been laid out, and a dialog is a child object with a window
        // of its own, so both are passed over.
        if (!w->isVisible() || w->window() != root->window())
            continue;
        if (const auto* l = qobject_cast<QLabel*>(w))
            checkLabel(l, clipped);
        else if (const auto* b = qobject_cast<QAbstractButton*>(w))
            checkButton(b, clipped);
        else if (const auto* c = qobject_cast<QComboBox*>(w))
            checkCombo(c, clipped);
        else if (const auto* s = qobject_cast<QAbstractSpinBox*>(w))
            checkSpinBox(s, clipped);
    }
    return clipped;
}

TEST_F(MinimumWindow, PageStackIsAtLeastTheFixedPanelAndHoldsEveryPageWhole)
{
    loadUnits();
    // Qt raises a resize below the minimum to the minimum, so asking for 300x300 yields the
    // smallest window.
    m_shell->resize(300, 300);
    settle();
    QStackedWidget* stack = m_wnd->stackedWidget();
    EXPECT_GE(stack->width(), 1045);
    EXPECT_GE(stack->height(), 557);
    EXPECT_EQ(m_shell->size(), m_shell->minimumSize()); // the window went as small as it goes
    for (int i = 0; i < stack->count(); ++i) {
        // A page's hint and its explicit minimum are merged per dimension: a hint of 900x500 with
        // a minimum of 1000x0 gives 1000x500. This works for pages that are not shown, too.
        const QSize need = stack->widget(i)->minimumSizeHint().expandedTo(stack->widget(i)->minimumSize());
        EXPECT_LE(need.width(), stack->width()) << stack->widget(i)->metaObject()->className();
        EXPECT_LE(need.height(), stack->height()) << stack->widget(i)->metaObject()->className();
    }
}

TEST_F(MinimumWindow, ANewLineArrayLandsOnTheVisibleCanvas)
{
    m_shell->resize(300, 300);
    show(MainWnd::ProjectSlot);
    auto* canvas = m_wnd->projectPage()->findChild<QGraphicsView*>();
    ASSERT_NE(canvas, nullptr);
    // The viewport leaves out the scroll bars; mapping it gives a polygon in scene coordinates,
    // whose bounding rectangle is compared.
    const QRectF visible = canvas->mapToScene(canvas->viewport()->rect()).boundingRect();
    // Where Create Array puts the new array, with room for the start of its first speaker.
    EXPECT_TRUE(visible.contains(QRectF(sViewProject::kArrayX, sViewProject::kArrayY, 100, 60)))
        << visible.width() << "x" << visible.height();
}

TEST_F(MinimumWindow, AHugeStoredSizeOpensWithinTheScreenAndPaints)
{
    placeWindow(*m_shell, QSize(100000, 100000), screenSize());
    settle();
    // The minimum size wins over a smaller screen: a screen of 800x600 and a minimum of 1045x580
    // allow 1045x600.
    const QSize limit = screenSize().expandedTo(m_shell->minimumSize());
    EXPECT_LE(m_shell->width(), limit.width());
    EXPECT_LE(m_shell->height(), limit.height());
    const QImage painted = m_shell->grab().toImage();
    ASSERT_FALSE(painted.isNull());
    EXPECT_EQ(painted.size(), m_shell->size());
}

// The rectangle of a widget in the window's coordinates.
QRect inWindow(const QWidget* w)
{
    // Puts widgets from different parents into one coordinate system, with the window's top left
    // corner as origin, so that their rectangles can be compared directly.
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

TEST_F(MinimumWindow, EveryChannelOfAnLn93CanBeScrolledIntoViewAtTheMinimumSize)
{
    loadUnits();
    m_shell->resize(300, 300);
    show(MainWnd::LnSlot);
    CLnView* page = m_wnd->lnPage();
    const QRect window = m_shell->rect();
    for (const char* name : {"widget_in", "widget_out"}) {
        SCOPED_TRACE(name);
        auto* strip = page->findChild<viewPushers*>(QString::fromLatin1(name));
        ASSERT_NE(strip, nullptr);
        auto* area = strip->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        QScrollBar* bar = area->horizontalScrollBar();
        // Eight faders do not fit beside the preset area: the bar is there, inside the window.
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TRUE(window.contains(inWindow(bar))) << "bar outside the window";
        // Scrolling moves the strip's items and not the viewport, so this rectangle stays valid
        // after the bar is moved.
        const QRect viewport = inWindow(area->viewport());
        EXPECT_TRUE(window.contains(viewport));
        EXPECT_TRUE(viewport.contains(inWindow(strip->item(0))));
        // The last channel has to start out of view, otherwise finding it there after scrolling
        // would prove nothing.
        EXPECT_FALSE(viewport.contains(inWindow(strip->item(CLnView::kMaxChannels - 1))));
        bar->setValue(bar->maximum());
        settle();
        EXPECT_TRUE(viewport.contains(inWindow(strip->item(CLnView::kMaxChannels - 1)))) << "last channel out of reach";
    }
}

// Each page shown, and each block page of its own stack in turn, then every dialog of the window.
QStringList clippedInWindow(MainWnd& wnd, const std::function<void()>& settle)
{
    QStringList clipped;
    QStackedWidget* stack = wnd.stackedWidget();
    for (int slot = 0; slot < stack->count(); ++slot) {
        if (slot == MainWnd::TovikSlot)
            continue; // the fixed panel page is never shown
        stack->setCurrentIndex(slot);
        QWidget* page = stack->currentWidget();
        settle();
        const QString name = QString::fromLatin1(page->metaObject()->className());
        // A page without an inner stack is walked once, as it stands.
        auto* blocks = page->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        const int count = blocks != nullptr ? blocks->count() : 1;
        for (int b = 0; b < count; ++b) {
            if (blocks != nullptr) {
                blocks->setCurrentIndex(b);
                settle();
            }
            for (const QString& c : clippedTexts(page))
                clipped << name + QStringLiteral(": ") + c;
        }
    }
    for (QDialog* d : wnd.findChildren<QDialog*>()) {
        // Shown without blocking, since the walk skips invisible widgets and the loop has to go on
        // to the next dialog.
        d->show();
        settle();
        for (const QString& c : clippedTexts(d))
            clipped << QString::fromLatin1(d->metaObject()->className()) + QStringLiteral(": ") + c;
        d->hide();
    }
    // Widgets outside a page's inner stack are measured again for each block page, so one clipped
    // label would otherwise be reported several times.
    clipped.removeDuplicates();
    return clipped;
}

// Loads the units first so that names and preset lists are part of what is measured, then repeats
// the whole walk after each language switch. Findings are added as non-fatal failures, so one run
// lists them for both languages.
TEST_F(MinimumWindow, EveryTextOfThePagesAndDialogsFitsInBothLanguages)
{
    loadUnits();
    for (const char* action : {"actionEnglish", "actionChinese"}) {
        act(*m_wnd, action)->trigger();
        settle();
        for (const QString& c : clippedInWindow(*m_wnd, [this]() { settle(); }))
            ADD_FAILURE() << action << ": " << c.toStdString();
    }
}

} // namespace
