// The main window's widget tree as built by Ui_MainWindow: names, classes, parents, layout
// order, sizes, style sheets, fonts, images, stacking, texts and their translations.
#include "SanitizedBuild.h"
#include "mainwindow/BtnHover.h"
#include "mainwindow/ui_MainWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QGridLayout>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTranslator>
#include <QtTest>

namespace {

// The style tests compare these strings character by character with what the widgets return, so
// spacing counts: the two blanks after the colon here are part of the expected text.
const QString kDarkPanel = QStringLiteral("background-color:  rgba(0, 0, 0, 216)");
// Differs from kIntroText in the colour alone, 153 against 100 per channel. Both name a black
// background first and then "background: transparent", which comes later and so wins.
const QString kGreyText = QStringLiteral(
    "background-color:  black;\ncolor: rgb(153, 153, 153);\nborder: none;\ntext-align:left;\n"
    "background: transparent;");
const QString kIntroText = QStringLiteral(
    "background-color:  black;\ncolor: rgb(100, 100, 100);\nborder: none;\ntext-align:left;\n"
    "background: transparent;");
// Expected on a label (btnState2_fps) and on a push button (btnState3_fps) alike, so a change to
// the one widget's sheet must be made to the other too.
const QString kFpsText = QStringLiteral(
    "background-color:  black;\ncolor: white;\nborder: none;\ntext-align:right;\n"
    "background: transparent;");
// The blank before the line break is part of the sheet and must stay.
const QString kBadge = QStringLiteral(
    "background-color: transparent; \nborder-image: url(:/images/status3_quickBTN.png);");
// A sheet without a selector also applies to a widget's children. "border-image: none" therefore
// keeps the badge picture set by kBadge on the parent from being drawn a second time inside the
// letter's label.
const QString kBadgeText = QStringLiteral(
    "color: rgb(153, 153, 153);\ntext-align:center;\nborder: none;\nborder-image: none;");
const QString kKeyButton = QStringLiteral("background:rgb(255, 255, 255);\ntext-align: left;");
// One sheet for the four sliders, comments and line breaks included. The negative handle margin of
// 12 above and below lets the handle stand out over the 2 pixel groove.
const QString kSlider = QStringLiteral(
    "QSlider::groove:horizontal {\n    border: 1px solid #999999;\n    height: 2px; /* the groove "
    "expands to the size of the slider by default. by giving it a height, it has a fixed size "
    "*/\n    margin: 0px 0;\n    background: transparent;\n}\n\nQSlider::handle:horizontal "
    "{\nborder-image: url(:/images/status3_controlBar.png);\n    border: 1px solid #5c5c5c;\n    "
    "width: 24px;\n    margin: -12px 0; /* handle is placed by default on the contents rect of "
    "the groove. Expand outside the groove */\n\n }\n\nQSlider::add-page:horizontal {\n    "
    "background: #ffffff;\n}\n\nQSlider::sub-page:horizontal {\n    background: "
    "#00bbdf;\n}\nQSlider{\n    background: transparent;\n}");

// Qt's own default for a widget's maximum width or height, so a row with this value says that the
// side has no upper limit.
const int kMax = 16777215;

// One line per layout item: a widget's name, "[layout]" for a nested layout, and
// "~WxH:HV" for a spacer (size hint and the horizontal/vertical policies, E/M/F/X).
QString policyLetter(QSizePolicy::Policy p)
{
    switch (p) {
    case QSizePolicy::Expanding: return QStringLiteral("E");
    case QSizePolicy::Minimum: return QStringLiteral("M");
    case QSizePolicy::Fixed: return QStringLiteral("F");
    case QSizePolicy::Maximum: return QStringLiteral("X");
    // A policy outside these four still yields a visible mark, so an unexpected one shows up as a
    // mismatch in the compared string instead of vanishing from it.
    default: return QStringLiteral("?");
    }
}

// Walks the direct items in index order and joins them with blanks. A nested layout adds its name
// and is not entered, so its contents need a row of their own. For example, a layout holding an
// expanding spacer and then btnState1 gives "~40x20:EM btnState1"; a layout without items gives an
// empty string.
QString itemsOf(QLayout* layout)
{
    QStringList parts;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // An item answers non-null to just one of widget(), layout() and spacerItem(), so the
        // order of these tests does not matter.
        if (QWidget* w = item->widget()) {
            parts << w->objectName();
        } else if (QLayout* l = item->layout()) {
            parts << QLatin1Char('[') + l->objectName() + QLatin1Char(']');
        } else if (QSpacerItem* s = item->spacerItem()) {
            // The hint and policies are what the spacer was built with, not the space it takes at
            // the moment, so the result does not depend on the window's size or on its being
            // shown.
            const QSize hint = s->sizeHint();
            const QSizePolicy pol = s->sizePolicy();
            parts << QStringLiteral("~%1x%2:%3%4")
                         .arg(hint.width())
                         .arg(hint.height())
                         .arg(policyLetter(pol.horizontalPolicy()), policyLetter(pol.verticalPolicy()));
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Looks for one UTF-16 unit from 0x3000 to 0x9fff, which takes in CJK punctuation, kana and the
// common ideographs. Full-width forms from 0xff00 up and characters stored as surrogate pairs lie
// outside the range and do not count. An empty text gives false.
bool hasCjk(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

// Remembers every text the widget tree asks to be translated.
class RecordingTranslator : public QTranslator {
public:
    // Called by QCoreApplication::translate() for each lookup while the object is installed. It
    // notes the request and translates nothing.
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // Qt asks for its own texts too (e.g. the layout direction) when a translator comes in.
        if (qstrcmp(context, "MainWindow") == 0)
            asked.append({QString::fromUtf8(context), QString::fromUtf8(sourceText)});
        // A null string means "not found", so the lookup goes on to the next translator and in the
        // end to the source text. The widgets thus keep their texts while being recorded.
        return QString();
    }
    // With no file loaded the base class would report itself empty, and installTranslator()
    // answers an empty translator with failure and no language change.
    bool isEmpty() const override { return false; }
    // Mutable because translate() is const. Requests are kept in the order they come and repeats
    // are not removed, so a text used by two widgets appears twice.
    mutable QList<QPair<QString, QString>> asked;
};

} // namespace

// Each test function, and each data row, gets its own freshly built window from init(). The data
// tag is the object name of the widget or layout under test; the test functions look it up again
// through named(), so a tag has to match the object name exactly.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    // Run before and after each data row, not once per function. A test may therefore switch
    // pages, hide widgets or retranslate the window without affecting the next one.
    void init();
    void cleanup();

    // Qt Test calls a _data function once, before init() has built a window for its first row.
    // These functions must therefore stick to constants and leave m_window and m_ui alone.
    void widgetClassesAndParents_data();
    void widgetClassesAndParents();
    void hoverButtonsAreExactlyTheTwelve();
    void layouts_data();
    void layouts();
    void sizes_data();
    void sizes();
    void styleSheets_data();
    void styleSheets();
    void fonts_data();
    void fonts();
    void images_data();
    void images();
    void slidersAndInitialState();
    void stackingPutsControlsOverMaskOverVideo();
    void sidePanelPageHeights();
    void minimumWindowKeepsVideoAndPanel();
    void texts_data();
    void texts();
    void otherTextsAreEmpty();
    void translationsCoverEveryText_data();
    void translationsCoverEveryText();

private:
    // Finds a descendant by object name and type. It returns null both when nothing matches and
    // when two objects share the name, so the callers' null check covers uniqueness as well as
    // presence.
    template <typename T = QWidget>
    T* named(const QString& name)
    {
        // findChildren() searches below the window and never returns the window itself, so its
        // name needs this separate way.
        if (name == QLatin1String("MainWindow"))
            return qobject_cast<T*>(m_window);
        // The type narrows the search: asking for QLayout leaves out widgets of the same name, and
        // a subclass of T is accepted.
        const QList<T*> found = m_window->findChildren<T*>(name);
        return found.size() == 1 ? found.first() : nullptr;
    }

    // Owned by the fixture: made in init(), deleted in cleanup(), null in between.
    QMainWindow* m_window = nullptr;
    // Holds plain pointers into m_window's tree. They dangle after cleanup() until the next
    // setupUi() fills them again.
    Ui_MainWindow m_ui;
};

// setupUi() fills a new, still hidden window, so tests that need real geometry or stacking under
// the mouse have to show it themselves.
void TestLayout::init()
{
    m_window = new QMainWindow;
    m_ui.setupUi(m_window);
}

// Qt Test also calls this after a failed row. Deleting the window deletes the whole widget tree
// under it.
void TestLayout::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

// One row per widget: object name, exact class, name of the parent widget. An empty parent marks
// the scroll area's content, which QScrollArea moves under its own viewport, so it has no parent
// from this table to name.
void TestLayout::widgetClassesAndParents_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    const struct { const char* name; const char* cls; const char* parent; } rows[] = {
        {"centralwidget", "QWidget", "MainWindow"},
        {"widgetX", "QWidget", "centralwidget"},
        {"glHolder", "QWidget", "centralwidget"},
        {"zwidget", "QWidget", "centralwidget"},
        {"glMask", "QLabel", "zwidget"},
        {"settingWidget", "QWidget", "widgetX"},
        {"introtextWidget", "QWidget", "widgetX"},
        {"verticalWidget", "QWidget", "widgetX"},
        {"horizontalWidget", "QWidget", "settingWidget"},
        {"label_16", "QLabel", "horizontalWidget"},
        {"btnCloseSetting", "QPushButton", "horizontalWidget"},
        {"label_2", "QLabel", "settingWidget"},
        {"BritnessSlider", "QSlider", "settingWidget"},
        {"label_8", "QLabel", "settingWidget"},
        {"ContrastSlider", "QSlider", "settingWidget"},
        {"label_9", "QLabel", "settingWidget"},
        {"lblDstPath", "QLabel", "settingWidget"},
        {"btnFolder", "QPushButton", "settingWidget"},
        {"label_11", "QLabel", "settingWidget"},
        {"label_12", "QLabel", "settingWidget"},
        {"btn_key_changeResolution", "QPushButton", "settingWidget"},
        {"label_13", "QLabel", "settingWidget"},
        {"btn_key_recorde", "QPushButton", "settingWidget"},
        {"label_15", "QLabel", "settingWidget"},
        {"btn_key_capture", "QPushButton", "settingWidget"},
        {"label_10", "QLabel", "settingWidget"},
        {"label_14", "QLabel", "settingWidget"},
        {"label_21", "QLabel", "introtextWidget"},
        {"label_20", "QLabel", "introtextWidget"},
        {"label_19", "QLabel", "introtextWidget"},
        {"widget_menu", "QStackedWidget", "verticalWidget"},
        {"galleryContainer", "QWidget", "verticalWidget"},
        {"page1", "QWidget", "widget_menu"},
        {"btnState1", "QPushButton", "page1"},
        {"page2", "QWidget", "widget_menu"},
        {"hlayout", "QWidget", "page2"},
        {"btnState2_record", "QPushButton", "hlayout"},
        {"btnState2_fps", "QLabel", "hlayout"},
        {"btnState2", "QPushButton", "hlayout"},
        {"page_3", "QWidget", "widget_menu"},
        {"verticalWidget_2", "QWidget", "page_3"},
        {"btnHintRecord", "QPushButton", "verticalWidget_2"},
        {"btnState3_fps", "QPushButton", "verticalWidget_2"},
        {"btnState3", "QPushButton", "verticalWidget_2"},
        {"label", "QLabel", "verticalWidget_2"},
        {"verticalWidget1", "QWidget", "verticalWidget_2"},
        {"label_changeResolution", "QLabel", "verticalWidget1"},
        {"btnFHD60", "BtnHover", "verticalWidget_2"},
        {"btnFHD30", "BtnHover", "verticalWidget_2"},
        {"btnHD60", "BtnHover", "verticalWidget_2"},
        {"label_7", "QLabel", "verticalWidget_2"},
        {"btnMicMute", "BtnHover", "verticalWidget_2"},
        {"btnMicVoice", "BtnHover", "verticalWidget_2"},
        {"MicVoiceSlider", "QSlider", "verticalWidget_2"},
        {"btnMute", "BtnHover", "verticalWidget_2"},
        {"btnVoice", "BtnHover", "verticalWidget_2"},
        {"VoiceSlider", "QSlider", "verticalWidget_2"},
        {"btnRecord", "BtnHover", "verticalWidget_2"},
        {"btnCapture", "BtnHover", "verticalWidget_2"},
        {"verticalWidget2", "QWidget", "verticalWidget_2"},
        {"label_recorde", "QLabel", "verticalWidget2"},
        {"verticalWidget3", "QWidget", "verticalWidget_2"},
        {"label_capture", "QLabel", "verticalWidget3"},
        {"btngalleryopen", "BtnHover", "verticalWidget_2"},
        {"btnSetting", "BtnHover", "verticalWidget_2"},
        {"btnExit", "BtnHover", "verticalWidget_2"},
        {"labelVersion", "QLabel", "verticalWidget_2"},
        {"page_gallery", "QWidget", "widget_menu"},
        {"label_3", "QLabel", "page_gallery"},
        {"galleryDstPath", "QLabel", "page_gallery"},
        {"closegallery", "QPushButton", "page_gallery"},
        {"scrollArea", "QScrollArea", "page_gallery"},
        // Inside the scroll area's viewport.
        {"galleryAreaWidgetContents", "QWidget", ""},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.cls) << QString::fromLatin1(r.parent);
}

void TestLayout::widgetClassesAndParents()
{
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QWidget* w = named(name);
    QVERIFY2(w, "missing or not unique");
    // Compares the exact class name. A cast would accept a subclass, and a BtnHover also passes as
    // a QPushButton, so it could not tell the hover buttons from the plain ones.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // For the row without a parent name the link is checked from the other side: the scroll area
    // must hold this widget as its content.
    if (parentName.isEmpty())
        QCOMPARE(m_ui.scrollArea->widget(), w);
    else
        QCOMPARE(w->parentWidget(), named(parentName));
}

void TestLayout::hoverButtonsAreExactlyTheTwelve()
{
    // As sets, the names compare without regard to order. Two buttons with the same name would
    // fall together here, but named() in the class test rejects such a pair.
    QSet<QString> names;
    for (BtnHover* b : m_window->findChildren<BtnHover*>())
        names.insert(b->objectName());
    const QSet<QString> expected = {"btnFHD60", "btnFHD30", "btnHD60", "btnMicMute",
        "btnMicVoice", "btnMute", "btnVoice", "btnRecord", "btnCapture", "btngalleryopen",
        "btnSetting", "btnExit"};
    // Fails in both directions: for a listed button that lost its hover class and for a new hover
    // button not yet in the list.
    QCOMPARE(names, expected);
    // Each has a row in the hover table, so each changes its look on hover.
    for (const QString& n : expected)
        QVERIFY2(BtnHover::imagesFor(n, nullptr, nullptr), qPrintable(n));
}

// The items column is written in the notation of itemsOf(). The order within it is the order in
// which the items sit in the layout, which decides the left-to-right or top-to-bottom order in the
// box layouts.
void TestLayout::layouts_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("owner");  // widget the layout manages; empty for a nested layout
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("spacing");    // -1: not set
    QTest::addColumn<QList<int>>("margins");  // -1: style default
    // Margins are given as left, top, right, bottom. An explicit zero and -1 are different claims:
    // for a widget's own layout -1 expects the style's metric, which need not be zero.
    const QList<int> zero{0, 0, 0, 0};
    const QList<int> dflt{-1, -1, -1, -1};
    // The two usual spacers: h takes up spare width, v takes up spare height. Both keep a Minimum
    // policy in the other direction.
    const QString h = QStringLiteral("~40x20:EM");
    const QString v = QStringLiteral("~20x40:ME");
    auto row = [&](const char* name, const char* cls, const char* owner, const QString& items,
                   int spacing, const QList<int>& margins) {
        QTest::newRow(name) << QString::fromLatin1(cls) << QString::fromLatin1(owner) << items
                            << spacing << margins;
    };
    // The three layers are listed by their index in the grid. This is not the stacking order,
    // which stackingPutsControlsOverMaskOverVideo() checks on the child list.
    row("gridLayout", "QGridLayout", "centralwidget", "widgetX glHolder zwidget", 0, zero);
    row("horizontalLayout_2", "QHBoxLayout", "widgetX", "[verticalLayout] verticalWidget", 0, zero);
    row("verticalLayout", "QVBoxLayout", "", v + " [horizontalLayout_3] [horizontalLayout_down]", -1, dflt);
    row("horizontalLayout_3", "QHBoxLayout", "", h + " settingWidget " + h, -1, {0, -1, 0, -1});
    row("settingLayout", "QVBoxLayout", "settingWidget",
        "horizontalWidget [horizontalLayout_7] [horizontalLayout_9] [horizontalLayout_11] label_11 "
        "[horizontalLayout_14] [horizontalLayout_15]", 10, {0, 0, 0, 10});
    row("horizontalLayout_17", "QHBoxLayout", "horizontalWidget", "[verticalLayout_7] btnCloseSetting", 0, {32, 1, -1, -1});
    row("verticalLayout_7", "QVBoxLayout", "", "label_16", -1, {-1, 10, -1, -1});
    row("horizontalLayout_7", "QHBoxLayout", "", "label_2 BritnessSlider", -1, {20, -1, 46, -1});
    row("horizontalLayout_9", "QHBoxLayout", "", "label_8 ContrastSlider", -1, {20, -1, 46, -1});
    row("horizontalLayout_11", "QHBoxLayout", "", "label_9 lblDstPath btnFolder", -1, {20, -1, 20, -1});
    row("horizontalLayout_14", "QHBoxLayout", "",
        "label_12 btn_key_changeResolution label_13 btn_key_recorde", -1, {20, -1, 46, -1});
    row("horizontalLayout_15", "QHBoxLayout", "", "label_15 btn_key_capture label_10 label_14", -1, {20, -1, 46, -1});
    row("horizontalLayout_down", "QHBoxLayout", "", "introtextWidget " + v, 0, dflt);
    row("verticalLayout_13", "QVBoxLayout", "introtextWidget", v + " label_21 label_20 label_19 " + v, -1, {100, -1, -1, -1});
    row("verticalLayout_8", "QVBoxLayout", "verticalWidget", "widget_menu " + v + " galleryContainer", 0, zero);
    row("verticalLayout_3", "QVBoxLayout", "page1", "[horizontalLayout_4]", 0, zero);
    row("horizontalLayout_4", "QHBoxLayout", "", h + " btnState1", -1, dflt);
    row("verticalLayout_2", "QVBoxLayout", "page2", "hlayout", 0, zero);
    // The spacer of this narrow bar has a hint of 16 in height instead of 20, so the shared h does
    // not fit here.
    row("horizontalLayout", "QHBoxLayout", "hlayout", "~40x16:EM btnState2_record btnState2_fps btnState2", 0, zero);
    row("verticalLayout_6", "QVBoxLayout", "page_3", "verticalWidget_2", 0, {0, 0, 0, 20});
    row("verticalLayout_4", "QVBoxLayout", "verticalWidget_2",
        "[horizontalLayout_10] [horizontalLayout_13] [horizontalLayout_5] [horizontalLayout_18] "
        "[horizontalLayout_6] [horizontalLayout_8] [horizontalLayout_12] labelVersion", 0, zero);
    row("horizontalLayout_10", "QHBoxLayout", "", "btnHintRecord btnState3_fps btnState3", -1, dflt);
    row("horizontalLayout_13", "QHBoxLayout", "", "[verticalLayout_10] [verticalLayout_9] label_7", -1, dflt);
    row("verticalLayout_10", "QVBoxLayout", "", "label verticalWidget1", -1, {40, -1, 10, -1});
    row("verticalLayout_14", "QVBoxLayout", "verticalWidget1", "label_changeResolution", 0, {4, 0, 4, 8});
    row("verticalLayout_9", "QVBoxLayout", "", "btnFHD60 btnFHD30 btnHD60", 10, dflt);
    row("horizontalLayout_5", "QHBoxLayout", "", "btnMicMute btnMicVoice MicVoiceSlider", 10, {30, -1, 30, -1});
    row("horizontalLayout_18", "QHBoxLayout", "", "btnMute btnVoice VoiceSlider", 10, {30, -1, 30, -1});
    // The two neighbouring spacers in the middle give the gap between the buttons twice the share
    // of the gaps at the edges. horizontalLayout_8 repeats the pattern, which keeps the key badges
    // in line with the buttons above them.
    row("horizontalLayout_6", "QHBoxLayout", "", h + " btnRecord " + h + " " + h + " btnCapture " + h, -1, dflt);
    row("horizontalLayout_8", "QHBoxLayout", "",
        h + " verticalWidget2 " + h + " " + h + " verticalWidget3 " + h, -1, dflt);
    row("verticalLayout_11", "QVBoxLayout", "verticalWidget2", "label_recorde", 0, {4, 0, 4, 8});
    row("verticalLayout_12", "QVBoxLayout", "verticalWidget3", "label_capture", 0, {4, 0, 4, 8});
    row("horizontalLayout_12", "QHBoxLayout", "", "btngalleryopen btnSetting btnExit", -1, dflt);
    row("verticalLayout_5", "QVBoxLayout", "page_gallery", "[horizontalLayout_16] scrollArea", 0, zero);
    row("horizontalLayout_16", "QHBoxLayout", "", "label_3 galleryDstPath closegallery", 15, {20, -1, -1, -1});
    // This layout and the two below hold nothing right after setupUi(), so their expected item
    // string is empty.
    row("galleryshowArea", "QVBoxLayout", "galleryAreaWidgetContents", "", -1, zero);
    row("widgetGalleryContainerLayout", "QHBoxLayout", "galleryContainer", "", 0, zero);
    row("glHolderLayout", "QHBoxLayout", "glHolder", "", 0, zero);
}

void TestLayout::layouts()
{
    QFETCH(QString, className);
    QFETCH(QString, owner);
    QFETCH(QString, items);
    QFETCH(int, spacing);
    QFETCH(QList<int>, margins);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Layouts are QObjects in the same tree, so the lookup by name works for nested ones as well.
    QLayout* layout = named<QLayout>(name);
    QVERIFY2(layout, "missing or not unique");
    QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), className);
    // parentWidget() of a nested layout returns the widget around the outer layout. Comparing that
    // widget's own layout with this one proves that the layout is installed directly and not
    // nested somewhere inside.
    if (!owner.isEmpty())
        QCOMPARE(layout->parentWidget()->layout(), layout);
    if (!owner.isEmpty())
        QCOMPARE(layout->parentWidget(), named(owner));
    else
        QVERIFY2(qobject_cast<QLayout*>(layout->parent()), "expected a nested layout");
    QCOMPARE(itemsOf(layout), items);
    // An unset spacing depends on the style in use, so a row with -1 makes no claim about the
    // number.
    if (spacing >= 0)
        QCOMPARE(layout->spacing(), spacing);

    // A margin left at -1 follows the style: its metric for a widget's own layout, 0 nested.
    const bool topLevel = !owner.isEmpty();
    // Must stay in the order left, top, right, bottom, because one index runs over this array, the
    // actual margins and the row's expected margins.
    const QStyle::PixelMetric metric[4] = {QStyle::PM_LayoutLeftMargin, QStyle::PM_LayoutTopMargin,
        QStyle::PM_LayoutRightMargin, QStyle::PM_LayoutBottomMargin};
    const QMargins got = layout->contentsMargins();
    const int actual[4] = {got.left(), got.top(), got.right(), got.bottom()};
    // Two examples: the nested horizontalLayout_7 with {20, -1, 46, -1} must report 20, 0, 46, 0.
    // horizontalLayout_17, which belongs to horizontalWidget, has {32, 1, -1, -1} and must report
    // 32, 1 and then the style's right and bottom metrics.
    for (int i = 0; i < 4; ++i) {
        int expected = margins.at(i);
        // The metric is asked of the owner's own style with the owner as argument, since a style
        // sheet can give a widget a style of its own with other answers.
        if (expected < 0)
            expected = topLevel ? layout->parentWidget()->style()->pixelMetric(metric[i], nullptr, layout->parentWidget()) : 0;
        QCOMPARE(actual[i], expected);
    }
}

// Minimum and maximum as set on the widget, in the order minW, minH, maxW, maxH. A minimum of 0
// means none is set; equal minimum and maximum pin that side to one value.
void TestLayout::sizes_data()
{
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    const struct { const char* name; int minW, minH, maxW, maxH; } rows[] = {
        {"MainWindow", 960, 540, kMax, kMax},
        {"horizontalWidget", 0, 50, kMax, 50},
        {"label_16", 40, 40, 40, 40},
        {"btnCloseSetting", 32, 32, 16, 16},
        {"BritnessSlider", 500, 25, 500, 25},
        {"ContrastSlider", 0, 25, kMax, 25},
        {"label_9", 40, 0, 40, kMax},
        {"lblDstPath", 0, 25, 500, 25},
        {"btnFolder", 20, 20, 20, 20},
        {"label_12", 40, 0, 40, kMax},
        {"btn_key_changeResolution", 0, 25, kMax, 25},
        {"label_13", 40, 0, 40, kMax},
        {"btn_key_recorde", 0, 25, kMax, 25},
        {"label_15", 40, 0, 40, kMax},
        {"label_14", 40, 0, 40, kMax},
        {"verticalWidget", 300, 0, 300, kMax},
        {"widget_menu", 30, 30, 300, kMax},
        {"page1", 0, 50, kMax, 50},
        {"btnState1", 30, 30, kMax, kMax},
        {"page2", 0, 30, kMax, 30},
        {"btnState2_record", 0, 30, kMax, 30},
        {"btnState2_fps", 0, 16, kMax, kMax},
        {"btnState2", 30, 30, kMax, kMax},
        {"page_3", 0, 400, kMax, 630},
        {"btnHintRecord", 0, 30, kMax, 30},
        {"btnState3_fps", 0, 30, kMax, 30},
        {"btnState3", 30, 30, 30, 30},
        {"label", 40, 40, 40, 40},
        {"verticalWidget1", 38, 38, 38, 38},
        {"label_changeResolution", 30, 30, 30, 30},
        {"btnFHD60", 165, 33, kMax, kMax},
        {"btnFHD30", 165, 33, 165, 33},
        {"btnHD60", 165, 33, 165, 33},
        {"label_7", 24, 0, 24, kMax},
        {"btnMicMute", 70, 70, kMax, kMax},
        {"btnMicVoice", 70, 70, 70, 70},
        {"MicVoiceSlider", 0, 25, kMax, kMax},
        {"btnMute", 70, 70, 70, 70},
        {"btnVoice", 70, 70, 70, 70},
        {"VoiceSlider", 0, 25, kMax, kMax},
        {"btnRecord", 100, 100, 100, 100},
        {"btnCapture", 100, 100, 100, 100},
        {"verticalWidget2", 39, 40, 39, 40},
        {"label_recorde", 30, 30, 30, 30},
        {"verticalWidget3", 39, 40, 39, 40},
        {"label_capture", 30, 30, 30, 30},
        {"btngalleryopen", 70, 70, 70, 70},
        {"btnSetting", 70, 70, 70, 70},
        {"btnExit", 70, 70, 70, 70},
        {"page_gallery", 0, 930, kMax, 930},
        {"label_3", 40, 30, kMax, kMax},
        {"galleryDstPath", 270, 0, kMax, kMax},
        {"closegallery", 30, 30, kMax, kMax},
        {"galleryContainer", 300, 150, 300, 150},
        {"glHolder", 960, 540, kMax, kMax},
        {"glMask", 2400, 1200, 2400, 1200},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << QSize(r.minW, r.minH) << QSize(r.maxW, r.maxH);
}

void TestLayout::sizes()
{
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QWidget* w = named(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    // These are the stored limits, not the size the layout arrives at, so the window need not be
    // shown. The resulting geometry is the matter of sidePanelPageHeights() and
    // minimumWindowKeepsVideoAndPanel().
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->maximumSize(), maximum);
}

// Just the widgets listed here are compared, so a newly styled widget needs its own row. The small
// differences in blanks between similar sheets are real parts of the strings; do not unify them
// here without changing the widgets as well.
void TestLayout::styleSheets_data()
{
    QTest::addColumn<QString>("style");
    auto row = [](const char* name, const QString& style) { QTest::newRow(name) << style; };
    // The #centralwidget selector limits the background picture to this one widget. Without it the
    // child widgets would take on the picture too.
    row("centralwidget", "#centralwidget {\nborder-image: url(:/images/zevrin.png) 0 0 0 0 stretch stretch;\n}\n");
    row("settingWidget", kDarkPanel);
    row("hlayout", kDarkPanel);
    row("verticalWidget_2", kDarkPanel);
    row("page_gallery", kDarkPanel);
    row("horizontalWidget", "background: transparent;");
    row("btnCloseSetting", "background-color: transparent; ");
    row("BritnessSlider", kSlider);
    row("ContrastSlider", kSlider);
    row("MicVoiceSlider", kSlider);
    row("VoiceSlider", kSlider);
    row("lblDstPath", "background:rgb(255, 255, 255)");
    row("btnFolder", "background-color:transparent; \nborder-image: url(:/images/status3_selectFile.png);");
    row("label_11", kGreyText);
    row("galleryDstPath", kGreyText);
    row("btn_key_changeResolution", kKeyButton);
    row("btn_key_capture", kKeyButton);
    // An empty string is a claim as well: this widget must have no sheet of its own.
    row("introtextWidget", "");
    row("label_21", kIntroText);
    row("label_19", kIntroText);
    row("widget_menu", "background: transparent");
    row("btnState2_fps", kFpsText);
    row("btnState3_fps", kFpsText);
    row("btnHintRecord", "border: none;\ncolor: #ff5145;\nbackground: transparent;");
    row("btnState2_record", "border: none;\ncolor: #ff5145;\nbackground: transparent;");
    row("label", "background-color: transparent;\nborder-image: url(:/images/status3_Dicon.png);");
    row("verticalWidget1", kBadge);
    row("verticalWidget3", kBadge);
    row("label_changeResolution", kBadgeText);
    row("label_capture", kBadgeText);
    row("btnFHD60", "background-color: transparent; \nborder-image: url(:/images/status3_FHD60_normal.png);");
    row("btnFHD30", "background-color: transparent; \nborder-image: url(:/images/status3_FHD30_normal.png);");
    row("btnHD60", "background-color: transparent; \nborder-image: url(:/images/status3_HD60_normal.png);");
    row("label_7", "background-color: transparent; ");
    row("btnMicMute", "background-color: transparent;\nborder-image: url(:/images/status3_mic_off_normal.png);");
    row("btnVoice", "background-color: transparent;\nborder-image: url(:/images/status3_vol_on_normal.png);");
    row("btnRecord", "background-color:transparent; \nborder-image: url(:/images/status3_video_normal.png);");
    row("btnCapture", "background-color:transparent; \nborder-image: url(:/images/status3_photo_normal.png);");
    row("btngalleryopen", "background-color: transparent; \nborder-image: url(:/images/status3_album_normal.png);");
    row("btnExit", "background-color: transparent; \nborder-image: url(:/images/status3_exit_normal.png);");
    row("labelVersion", "background-color:  black;\ncolor: white;\nborder: none;\ntext-align:center;\nbackground: transparent;");
    row("label_3", "background-color: transparent;\nborder-image: url(:/images/status3_album.png);");
    row("glMask", "background-color: rgba(173, 173, 173, 100)");
}

void TestLayout::styleSheets()
{
    QFETCH(QString, style);
    QWidget* w = named(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    // styleSheet() returns the widget's own text and nothing from its parents. It is compared as
    // text, so this test does not notice a picture that fails to load.
    QCOMPARE(w->styleSheet(), style);
}

void TestLayout::fonts_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("bold");
    const struct { const char* name; int pt; bool bold; } rows[] = {
        {"lblDstPath", 12, false}, {"label_11", 12, false}, {"btn_key_changeResolution", 12, false},
        {"btn_key_recorde", 12, false}, {"btn_key_capture", 12, false}, {"label_21", 16, false},
        {"label_20", 16, false}, {"label_19", 16, false}, {"btnState2_fps", 12, false},
        {"btnHintRecord", 12, false}, {"btnState2_record", 12, false}, {"btnState3_fps", 12, false},
        {"label_changeResolution", 12, true}, {"label_recorde", 12, true},
        {"label_capture", 12, true}, {"labelVersion", 12, false}, {"galleryDstPath", 11, false},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.pt << r.bold;
}

void TestLayout::fonts()
{
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    QWidget* w = named(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    // family() gives the name that was asked for, not the font the system substitutes, so the test
    // does not need Arial to be installed.
    QCOMPARE(w->font().family(), QStringLiteral("Arial"));
    QCOMPARE(w->font().pointSize(), pointSize);
    // 75 is QFont::Bold on the weight scale of Qt 5, where Normal is 50.
    QCOMPARE(w->font().weight(), bold ? 75 : int(QFont::Normal));
}

// An icon size of -1 by -1 makes an invalid QSize, and images() takes that as the sign that the
// row is a label with a pixmap and not a button with an icon.
void TestLayout::images_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QSize>("iconSize");  // invalid: a label's pixmap
    const struct { const char* name; const char* image; int iconW, iconH; } rows[] = {
        {"label_16", "status3_setting.png", -1, -1},
        {"label_2", "status3_settingB.png", -1, -1},
        {"label_8", "status3_settingC.png", -1, -1},
        {"label_9", "status3_album.png", -1, -1},
        {"label_12", "status3_settingD.png", -1, -1},
        {"label_13", "status3_settingV.png", -1, -1},
        {"label_15", "status3_settingP.png", -1, -1},
        {"btnCloseSetting", "status3_closeX.png", 16, 16},
        {"btnState1", "status1_open.png", 30, 30},
        {"btnState2", "status2_open.png", 30, 30},
        {"btnHintRecord", "status2_record.png", 16, 16},
        {"btnState2_record", "status2_record.png", 16, 16},
        {"btnState3", "status3_close_normal.png", 30, 30},
        {"closegallery", "status3_closeX.png", 30, 30},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.image) << QSize(r.iconW, r.iconH);
}

void TestLayout::images()
{
    QFETCH(QString, image);
    QFETCH(QSize, iconSize);
    QWidget* w = named(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    const QImage expected(QStringLiteral(":/images/") + image);
    // Without this check a missing resource could pass: an empty picture on the widget would equal
    // the empty reference.
    QVERIFY2(!expected.isNull(), qPrintable(image));
    if (!iconSize.isValid()) {
        auto* label = qobject_cast<QLabel*>(w);
        QVERIFY(label);
        const QPixmap pm = label->pixmap(Qt::ReturnByValue);
        // Both sides take the same way through a pixmap: the premultiplied round trip rounds
        // differently with the processor's vector unit, so a raw image would not compare.
        QCOMPARE(pm.toImage().convertToFormat(QImage::Format_ARGB32),
                 QPixmap::fromImage(expected).toImage().convertToFormat(QImage::Format_ARGB32));
    } else {
        // The reference icon is made from the same file and asked for the same size, so any
        // scaling happens alike on both sides and the pixels can be compared exactly.
        auto* button = qobject_cast<QAbstractButton*>(w);
        QVERIFY(button);
        QCOMPARE(button->iconSize(), iconSize);
        const QIcon reference(QStringLiteral(":/images/") + image);
        QCOMPARE(button->icon().pixmap(iconSize).toImage(), reference.pixmap(iconSize).toImage());
    }
}

void TestLayout::slidersAndInitialState()
{
    // The ranges matter to the code that reads the sliders: tst_controls_live.cpp expects a
    // brightness of 0.5 at value 50 and 0.99 at 99, so the start value 50 is the neutral middle.
    // VoiceSlider starts at its maximum, 128.
    const struct { QSlider* slider; int min, max, value; } rows[] = {
        {m_ui.BritnessSlider, 0, 99, 50},
        {m_ui.ContrastSlider, 0, 99, 50},
        {m_ui.MicVoiceSlider, 0, 100, 100},
        {m_ui.VoiceSlider, 0, 128, 128},
    };
    for (const auto& r : rows) {
        QCOMPARE(r.slider->orientation(), Qt::Horizontal);
        QCOMPARE(r.slider->minimum(), r.min);
        QCOMPARE(r.slider->maximum(), r.max);
        QCOMPARE(r.slider->value(), r.value);
    }
    // Tracking makes the slider report its value while it is being dragged, not just on release.
    QVERIFY(m_ui.BritnessSlider->hasTracking());
    QVERIFY(!m_ui.BritnessSlider->invertedAppearance());
    QVERIFY(!m_ui.BritnessSlider->autoFillBackground());

    QCOMPARE(m_window->centralWidget(), m_ui.centralwidget);
    QCOMPARE(m_window->size(), QSize(1920, 1080));
    // Pages are chosen by number elsewhere, for example index 2 in tst_controls_live.cpp to reach
    // the mode buttons. The order of the four pages is therefore fixed along with the starting
    // page.
    QCOMPARE(m_ui.widget_menu->currentIndex(), 2);
    QCOMPARE(m_ui.widget_menu->count(), 4);
    QCOMPARE(m_ui.widget_menu->widget(0), m_ui.page1);
    QCOMPARE(m_ui.widget_menu->widget(1), m_ui.page2);
    QCOMPARE(m_ui.widget_menu->widget(2), m_ui.page_3);
    QCOMPARE(m_ui.widget_menu->widget(3), m_ui.page_gallery);
    QVERIFY(m_ui.glHolder->isEnabled());
    QVERIFY(!m_ui.zwidget->isEnabled());
    // With no layout on zwidget, nothing moves or resizes the mask; it stays at the geometry
    // checked next.
    QVERIFY(m_ui.zwidget->layout() == nullptr);
    // Starting at -100, the mask reaches 2300 to the right and 1100 down, so it covers the initial
    // 1920 by 1080 window with some margin on each side.
    QCOMPARE(m_ui.glMask->geometry(), QRect(-100, -100, 2400, 1200));
    QVERIFY(m_ui.scrollArea->widgetResizable());
    QCOMPARE(m_ui.btnRecord->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(m_ui.btnRecord->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(m_ui.label_changeResolution->alignment(), Qt::AlignCenter);
    QCOMPARE(m_ui.label_recorde->alignment(), Qt::AlignCenter);
    QCOMPARE(m_ui.labelVersion->alignment(), Qt::AlignCenter);
    QCOMPARE(m_ui.btnFolder->iconSize(), QSize(20, 20));
    QCOMPARE(m_ui.btnRecord->iconSize(), QSize(100, 100));
    QCOMPARE(m_ui.btnExit->iconSize(), QSize(75, 75));
    QCOMPARE(m_ui.btnVoice->iconSize(), QSize(70, 70));

    // Alignments inside layouts.
    auto alignmentIn = [](QLayout* layout, QWidget* w) {
        // The widget must be a direct item of the given layout: for another one indexOf() gives -1
        // and itemAt(-1) null. Alignments are checked here because the strings of itemsOf() do not
        // carry them.
        return layout->itemAt(layout->indexOf(w))->alignment();
    };
    QCOMPARE(alignmentIn(m_ui.verticalLayout_7, m_ui.label_16), Qt::AlignHCenter);
    QCOMPARE(alignmentIn(m_ui.horizontalLayout_17, m_ui.btnCloseSetting), Qt::AlignTop);
    QCOMPARE(alignmentIn(m_ui.horizontalLayout_10, m_ui.btnState3_fps), Qt::AlignRight);
    QCOMPARE(alignmentIn(m_ui.horizontalLayout_10, m_ui.btnState3), Qt::AlignTop);
    QCOMPARE(alignmentIn(m_ui.verticalLayout_10, m_ui.label), Qt::AlignRight);
    QCOMPARE(alignmentIn(m_ui.verticalLayout_10, m_ui.verticalWidget1), Qt::AlignRight);

    // The three layers share the grid's only cell.
    for (QWidget* w : {m_ui.widgetX, m_ui.glHolder, m_ui.zwidget}) {
        // Same cell and a span of one by one means that the three widgets get the same rectangle
        // and overlap completely. What is seen and clicked then depends on their stacking alone.
        int row, column, rowSpan, columnSpan;
        m_ui.gridLayout->getItemPosition(m_ui.gridLayout->indexOf(w), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({0, 0, 1, 1}));
    }
}

void TestLayout::stackingPutsControlsOverMaskOverVideo()
{
    // Among siblings, a later entry in children() is drawn above an earlier one. The list also
    // contains the layout, which the cast leaves out.
    QList<QWidget*> order;
    for (QObject* child : m_ui.centralwidget->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            order << w;
    QCOMPARE(order, (QList<QWidget*>{m_ui.glHolder, m_ui.zwidget, m_ui.widgetX}));

    // With the mask shown the side panel's button is still the widget under the mouse.
    m_ui.widget_menu->setCurrentIndex(0);
    // The mask is shown before the window, so the clickable area is tested in the worst case, with
    // the mask over the video.
    m_ui.glMask->show();
    m_window->show();
    // childAt() depends on the final geometry, which the layouts give once the window is shown.
    // The time limit comes from sanitized::eventMs().
    QVERIFY(QTest::qWaitForWindowExposed(m_window, sanitized::eventMs()));
    // childAt() expects coordinates of centralwidget, so the button's centre is translated from
    // its own system first.
    const QPoint inButton = m_ui.btnState1->mapTo(m_ui.centralwidget, m_ui.btnState1->rect().center());
    QCOMPARE(m_ui.centralwidget->childAt(inButton), m_ui.btnState1);
    // Away from every control the mask covers the video holder.
    const QPoint inVideo(200, 100);
    QWidget* top = m_ui.centralwidget->childAt(inVideo);
    // widgetX fills the same cell on top of the mask, so it may itself be the widget found here.
    // Both answers are accepted.
    QVERIFY(top == m_ui.widgetX || top == m_ui.glMask);
    // With the control layer out of the way the answer must be the mask, which shows that it lies
    // over the video holder.
    m_ui.widgetX->hide();
    QCOMPARE(m_ui.centralwidget->childAt(inVideo), m_ui.glMask);
}

// The stack must take a height that suits the current page, not one common to the pages. The
// bounds repeat those of the page rows in sizes_data(). The gallery page's 930 and the 150 of
// galleryContainer below it add up to 1080, the initial height of the window.
void TestLayout::sidePanelPageHeights()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, sanitized::eventMs()));
    const int expectedMin[4] = {50, 30, 400, 930};
    const int expectedMax[4] = {50, 30, 630, 930};
    for (int i = 0; i < 4; ++i) {
        m_ui.widget_menu->setCurrentIndex(i);
        // Switching the page only requests a new layout; the pending events have to run before the
        // height can be read.
        QCoreApplication::processEvents();
        const int h = m_ui.widget_menu->currentWidget()->height();
        QVERIFY2(h >= expectedMin[i] && h <= expectedMax[i], qPrintable(QStringLiteral("page %1 is %2 high").arg(i).arg(h)));
        // The width comes from verticalWidget, which is fixed at 300 and has no margins or
        // spacing.
        QCOMPARE(m_ui.widget_menu->currentWidget()->width(), 300);
    }
}

void TestLayout::minimumWindowKeepsVideoAndPanel()
{
    // As in the live state: menu shown, settings and instruction lines hidden.
    m_ui.settingWidget->hide();
    // Layouts skip hidden widgets, so the 500 pixel wide slider in the settings and the
    // instruction lines take no room here.
    m_ui.introtextWidget->hide();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, sanitized::eventMs()));
    m_window->resize(400, 300);  // below the minimum: clamped
    QCoreApplication::processEvents();
    QCOMPARE(m_window->size(), QSize(960, 540));
    // The holder gets the full window although the panel is 300 wide, because the panel lies over
    // the video and does not stand beside it.
    QCOMPARE(m_ui.glHolder->size(), QSize(960, 540));
    QCOMPARE(m_ui.verticalWidget->width(), 300);
    QCOMPARE(m_ui.galleryContainer->size(), QSize(300, 150));
}

// These are the source texts as setupUi() leaves them with no translator installed. They are also
// the keys for the translation files, so changing one here and in the layout calls for the same
// change there.
void TestLayout::texts_data()
{
    QTest::addColumn<QString>("text");
    // The literals hold UTF-8 bytes, Chinese among them, so they are decoded explicitly.
    auto row = [](const char* name, const char* text) { QTest::newRow(name) << QString::fromUtf8(text); };
    row("label_11", "        客製化按鈕(您可以自行設定按鈕)");
    row("btn_key_changeResolution", "D");
    row("label_changeResolution", "D");
    row("btn_key_recorde", "V");
    row("label_recorde", "V");
    row("btn_key_capture", "P");
    row("label_capture", "P");
    row("label_21", "1.  將Zevrin插入Switch 或 PS5 HDMI插孔");
    row("label_20", "2.  將Switch插入底座或將PS5關機");
    row("label_19", "3.  使用USB Type C線與筆電進行連接");
    row("btnState2_fps", "FHD 30 fps");
    row("btnState3_fps", "FHD 30 fps");
    row("btnHintRecord", "Rec 00:00:00");
    row("btnState2_record", "Rec 00:00:00");
    row("btnMicVoice", "...");
    row("btnMute", "...");
    row("btnVoice", "...");
    row("labelVersion", "version");
    row("galleryDstPath", "C:");
}

void TestLayout::texts()
{
    QFETCH(QString, text);
    QWidget* w = named(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    // A row must name a label or a button. The second cast is used without a check, so any other
    // widget class would lead to a null pointer here.
    const QString actual = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                    : qobject_cast<QAbstractButton*>(w)->text();
    QCOMPARE(actual, text);
    // Does not depend on the row and is simply checked again with each one.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("MainWindow"));
}

// The counterpart of texts_data(): the set holds the same 19 names as the rows there. A widget
// that gains a text must be added in both places, or this test fails with the widget's name.
void TestLayout::otherTextsAreEmpty()
{
    const QSet<QString> withText = {"label_11", "btn_key_changeResolution", "label_changeResolution",
        "btn_key_recorde", "label_recorde", "btn_key_capture", "label_capture", "label_21",
        "label_20", "label_19", "btnState2_fps", "btnState3_fps", "btnHintRecord", "btnState2_record", "btnMicVoice",
        "btnMute", "btnVoice", "labelVersion", "galleryDstPath"};
    for (QLabel* l : m_window->findChildren<QLabel*>())
        if (!withText.contains(l->objectName()))
            QVERIFY2(l->text().isEmpty(), qPrintable(l->objectName()));
    // QAbstractButton takes in the plain push buttons and the hover buttons together.
    for (QAbstractButton* b : m_window->findChildren<QAbstractButton*>())
        if (!withText.contains(b->objectName()))
            QVERIFY2(b->text().isEmpty(), qPrintable(b->objectName()));
}

void TestLayout::translationsCoverEveryText_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("zh") << QStringLiteral("zh");
}

// First records which texts the window asks for, then looks each of them up in the language file.
// A text added to the layout is thus covered without a list to maintain here.
void TestLayout::translationsCoverEveryText()
{
    QFETCH(QString, language);
    const QString qm = QStringLiteral(ZEVRIN_QM_DIR "/zevrin_") + language + QStringLiteral(".qm");
    QTranslator translator;
    // Fails with the path in the message when the file is absent or cannot be read as a
    // translation.
    QVERIFY2(translator.load(qm), qPrintable(qm));

    // Every text the tree asks for, plus the ones other parts of the window translate.
    RecordingTranslator recorder;
    // The recorder has to be in place before retranslateUi(), whose lookups are what it collects,
    // and is taken out again before the check so that it gathers nothing further.
    QCoreApplication::installTranslator(&recorder);
    m_ui.retranslateUi(m_window);
    QCoreApplication::removeTranslator(&recorder);
    QList<QPair<QString, QString>> texts = recorder.asked;
    // Guards the loop below, which would pass without checking anything if no request had been
    // recorded. Repeated texts count each time.
    QVERIFY(texts.size() >= 14);
    texts.append({QStringLiteral("MainWindow"), QStringLiteral("chooseOutputDir")});
    texts.append({QStringLiteral("GalleryWidget"), QStringLiteral("Form")});
    texts.append({QStringLiteral("GalleryWidget"), QStringLiteral("Ver 1.0.0")});
    for (const auto& t : qAsConst(texts)) {
        // Asks the loaded file directly. Going through the application would hide a missing entry,
        // because the source text would come back in its place; here it gives an empty string.
        const QString translated = translator.translate(qPrintable(t.first), t.second.toUtf8().constData());
        QVERIFY2(!translated.isEmpty(), qPrintable(t.first + QLatin1String(": ") + t.second));
        // The reverse is not demanded of the Chinese file, since texts such as the key letter "D"
        // need no Chinese character in any language.
        if (language == QLatin1String("en"))
            QVERIFY2(!hasCjk(translated), qPrintable(translated));
    }
    const QString dialogTitle = translator.translate("MainWindow", "chooseOutputDir");
    // The key itself is plain Latin text, so Chinese characters can come from the translation
    // alone. Both sides are true for "zh" and false for "en", which would also reveal two files
    // that had been mixed up.
    QCOMPARE(hasCjk(dialogTitle), language == QLatin1String("zh"));

    // With English installed the whole tree reads English.
    if (language == QLatin1String("en")) {
        // This time the lookup goes through the application and into the widgets, which shows that
        // the texts really arrive there. The English window is thrown away by cleanup().
        QCoreApplication::installTranslator(&translator);
        m_ui.retranslateUi(m_window);
        QCoreApplication::removeTranslator(&translator);
        for (QLabel* l : m_window->findChildren<QLabel*>())
            QVERIFY2(!hasCjk(l->text()), qPrintable(l->objectName()));
        // The loop above proves the absence of Chinese characters and would accept an empty label,
        // so one text is compared in full.
        QCOMPARE(m_ui.label_21->text(), QStringLiteral("1.  Plug Zevrin into the HDMI port of the Switch or the PS5"));
    }
}

// Supplies main() with the application object, which has to exist before init() creates the first
// widget.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
