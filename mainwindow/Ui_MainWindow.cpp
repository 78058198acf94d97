/*
 * Builds the main window's widget tree in code and fills in its first texts. setupUi() puts three
 * layers into one grid cell (the video holder, a grey mask and the controls) and orders them with
 * raise(). The controls layer holds the settings panel, the instruction lines and a side panel
 * whose stacked pages are chosen by index. At the end setupUi() calls retranslateUi(), which uses
 * the widgets just created, and then connects the window's slots by object name, so both steps
 * rely on everything built before them.
 */
#include "mainwindow/Ui_MainWindow.h"

#include <QtCore/QMetaObject>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace {

// Style sheets shared by several widgets.
const char* const kDarkPanelStyle = "background-color:  rgba(0, 0, 0, 216)";
// A style sheet without a selector also reaches the widget's descendants, so whatever stands on a
// dark panel has to clear its own background. Otherwise the child paints the panel colour a second
// time: alpha 216 of 255 covers about 85 % once, but about 98 % twice.
const char* const kClearStyle = "background: transparent;";
const char* const kClearSpaceStyle = "background-color: transparent; ";
// The last declaration for a property wins, so the background ends up transparent and not black;
// keep the order of the lines. text-align works on push buttons. A QLabel ignores it and follows
// setAlignment() instead.
const char* const kGreyTextStyle = "background-color:  black;\n"
                                   "color: rgb(153, 153, 153);\n"
                                   "border: none;\n"
                                   "text-align:left;\n"
                                   "background: transparent;";
const char* const kIntroTextStyle = "background-color:  black;\n"
                                    "color: rgb(100, 100, 100);\n"
                                    "border: none;\n"
                                    "text-align:left;\n"
                                    "background: transparent;";
// Shared by a label (btnState2_fps) and a push button (btnState3_fps). The right alignment takes
// effect on the button only, for the reason given at kGreyTextStyle.
const char* const kFpsTextStyle = "background-color:  black;\n"
                                  "color: white;\n"
                                  "border: none;\n"
                                  "text-align:right;\n"
                                  "background: transparent;";
// The text inside a badge. "border-image: none" is needed because the sheet of the surrounding
// badge widget reaches its children: without it the label would draw the badge picture again,
// smaller, behind its letter.
const char* const kBadgeTextStyle = "color: rgb(153, 153, 153);\n"
                                    "text-align:center;\n"
                                    "border: none;\n"
                                    "border-image: none;";
// Goes on the small widget around a badge label. The picture is a border image, so it is stretched
// to whatever size the widget is given; both declarations pass on to the label inside unless the
// label overrides them.
const char* const kBadgeStyle = "background-color: transparent; \n"
                                "border-image: url(:/images/status3_quickBTN.png);";
// Makes a push button look like a white text field with its text at the left. The opaque
// background also hides the dark panel behind it.
const char* const kKeyButtonStyle = "background:rgb(255, 255, 255);\n"
                                    "text-align: left;";
// Unlike the sheets above, this one has selectors, so it styles the parts of a QSlider and nothing
// else. The handle is laid out on the 2 px groove, and its margin of -12px extends it 12 px above
// and below: 2 + 12 + 12 = 26 px high, 24 px wide. The sliders that use it therefore get a height
// of at least 25 px, as a thinner one would cut the handle. sub-page is the part before the handle
// (blue), add-page the part after it (white).
const char* const kSliderStyle =
    "QSlider::groove:horizontal {\n"
    "    border: 1px solid #999999;\n"
    "    height: 2px; /* the groove expands to the size of the slider by default. by giving it a "
    "height, it has a fixed size */\n"
    "    margin: 0px 0;\n"
    "    background: transparent;\n"
    "}\n"
    "\n"
    "QSlider::handle:horizontal {\n"
    "border-image: url(:/images/status3_controlBar.png);\n"
    "    border: 1px solid #5c5c5c;\n"
    "    width: 24px;\n"
    "    margin: -12px 0; /* handle is placed by default on the contents rect of the groove. "
    "Expand outside the groove */\n"
    "\n"
    " }\n"
    "\n"
    "QSlider::add-page:horizontal {\n"
    "    background: #ffffff;\n"
    "}\n"
    "\n"
    "QSlider::sub-page:horizontal {\n"
    "    background: #00bbdf;\n"
    "}\n"
    "QSlider{\n"
    "    background: transparent;\n"
    "}";

// Sizes are in points and so follow the screen's resolution setting, while the widgets around the
// text are sized in pixels. A larger size here has to be checked against the fixed boxes, such as
// the 30 x 30 badge labels.
QFont arialFont(int pointSize, bool bold = false)
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    if (bold) {
        font.setBold(true);
        // On the 0 to 99 weight scale 75 is the value of bold, the same weight that setBold(true)
        // has just set, so the two calls agree.
        font.setWeight(75);
    }
    return font;
}

// Takes the full resource path, ":/images/" included, unlike borderImageStyle(). A single file is
// given for the normal, off state; QIcon derives the other looks, such as the disabled one, from
// it. The empty QSize means the picture's own size; how large it is drawn is up to the button's
// icon size.
QIcon imageIcon(const char* path)
{
    QIcon icon;
    icon.addFile(QString::fromLatin1(path), QSize(), QIcon::Normal, QIcon::Off);
    return icon;
}

// The menu page's image buttons: transparent background, the picture as border image.
QString borderImageStyle(const char* image)
{
    // Takes the bare file name: "status3_exit_normal.png" ends up as
    // url(:/images/status3_exit_normal.png). The result has no selector, and the picture is
    // stretched over the whole widget, so the widget's fixed size decides the proportions in which
    // it appears.
    return QStringLiteral("background-color: transparent; \nborder-image: url(:/images/")
        + QLatin1String(image) + QStringLiteral(");");
}

// Takes up spare width. The 40 px are a wish and not a minimum, because Expanding may also shrink:
// four of these beside two 100 px buttons in the 300 px side panel get (300 - 200) / 4 = 25 px
// each. A spacer has no parent, so the caller must add it to exactly one layout, which then owns
// it.
QSpacerItem* hSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The upright counterpart: takes up spare height and may shrink to nothing, but keeps a width of
// at least 20 px. Ownership passes to the layout it is added to, as with hSpacer().
QSpacerItem* vSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Equal minimum and maximum leave a layout no choice of size. Inside a larger cell the widget
// keeps this size and is placed in the cell instead of filling it.
void setFixed(QWidget* w, int width, int height)
{
    w->setMinimumSize(QSize(width, height));
    w->setMaximumSize(QSize(width, height));
}

} // namespace

// The pictures live in the static core library, whose resource object the linker would drop
// unless something refers to it; registering twice is harmless.
static void registerImageBundle()
{
    // The argument is the base name of the resource collection and becomes part of a function
    // name, so it must match the .qrc file. The macro declares that function and cannot be used
    // inside a namespace, which is why this helper stands outside the unnamed one above.
    Q_INIT_RESOURCE(images);
}

// Call once for each window, with a QApplication running and MainWindow not null; the widget
// members may be used only after it. Ownership follows Qt's parent chain: centralwidget belongs to
// the window, the other widgets to it or to one another, nested layouts and spacers to the layout
// that takes them. Deleting the window therefore deletes the whole tree, and the members must not
// be used after that.
void Ui_MainWindow::setupUi(QMainWindow* MainWindow)
{
    // Has to come before the first use of a ":/images/" path. The pixmaps below are loaded as soon
    // as they are constructed and would be null if the pictures were not registered yet.
    registerImageBundle();
    // A name that the caller has already given to the window is kept.
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QStringLiteral("MainWindow"));
    // The window opens at 1920 x 1080 and can shrink to half of that in each direction. A minimum
    // set by hand takes precedence over the one a layout works out, so the widgets inside do not
    // keep the window from reaching 960 x 540.
    MainWindow->resize(1920, 1080);
    MainWindow->setMinimumSize(QSize(960, 540));

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    // The selector limits the background picture to this one widget; a bare declaration would pass
    // it on to the child widgets. It matches by object name, so the name set above and the one in
    // the sheet must change together.
    centralwidget->setStyleSheet(QStringLiteral(
        "#centralwidget {\n"
        "border-image: url(:/images/zevrin.png) 0 0 0 0 stretch stretch;\n"
        "}\n"));
    // The three layers all go into cell (0, 0) of this grid. A grid allows several widgets in one
    // cell and gives each the whole of it, so they resize together. With no margins or spacing
    // they reach the edges of the window.
    gridLayout = new QGridLayout(centralwidget);
    gridLayout->setSpacing(0);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);

    // ---- Controls layer --------------------------------------------------------------------
    widgetX = new QWidget(centralwidget);
    widgetX->setObjectName(QStringLiteral("widgetX"));
    widgetX->setMinimumSize(QSize(0, 0));
    // Splits the controls layer into a left column, which holds the settings and the instructions,
    // and the side panel, fixed at 300 px. The left column gets the rest: 1920 - 300 = 1620 px at
    // the opening size, 960 - 300 = 660 px at the smallest.
    horizontalLayout_2 = new QHBoxLayout(widgetX);
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Takes up spare height above the settings row, which pushes that row down from the top edge.
    verticalSpacer = vSpacer();
    verticalLayout->addItem(verticalSpacer);

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // A margin of -1 means "not set". In a layout nested in another, like this one, it counts as
    // 0; in a layout installed directly on a widget it becomes the style's default margin. The
    // same pair of rules applies to the other -1 margins below.
    horizontalLayout_3->setContentsMargins(0, -1, 0, -1);
    horizontalSpacer = hSpacer();
    horizontalLayout_3->addItem(horizontalSpacer);

    // ---- Settings panel --------------------------------------------------------------------
    settingWidget = new QWidget(widgetX);
    settingWidget->setObjectName(QStringLiteral("settingWidget"));
    settingWidget->setStyleSheet(QLatin1String(kDarkPanelStyle));
    // The rows of the panel appear from top to bottom in the order in which they are added to this
    // layout, with 10 px between them. The side margins are 0, so each row sets its own indent.
    settingLayout = new QVBoxLayout(settingWidget);
    settingLayout->setSpacing(10);
    settingLayout->setObjectName(QStringLiteral("settingLayout"));
    settingLayout->setContentsMargins(0, 0, 0, 10);

    horizontalWidget = new QWidget(settingWidget);
    horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
    horizontalWidget->setMinimumSize(QSize(0, 50));
    // 16777215 is Qt's largest widget size and means "no limit". The header row is therefore
    // exactly 50 px high and as wide as the panel; the same number below leaves one direction free
    // while the other is fixed.
    horizontalWidget->setMaximumSize(QSize(16777215, 50));
    horizontalWidget->setStyleSheet(QLatin1String(kClearStyle));
    horizontalLayout_17 = new QHBoxLayout(horizontalWidget);
    horizontalLayout_17->setSpacing(0);
    horizontalLayout_17->setObjectName(QStringLiteral("horizontalLayout_17"));
    // Installed on a widget, so the two -1 values at the right and the bottom take the style's
    // default. In verticalLayout_7, which is nested in it, the -1 values are 0 and only the top
    // margin of 10 counts.
    horizontalLayout_17->setContentsMargins(32, 1, -1, -1);
    verticalLayout_7 = new QVBoxLayout();
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setContentsMargins(-1, 10, -1, -1);
    label_16 = new QLabel(horizontalWidget);
    label_16->setObjectName(QStringLiteral("label_16"));
    setFixed(label_16, 40, 40);
    label_16->setStyleSheet(QLatin1String(kClearStyle));
    label_16->setPixmap(QPixmap(QStringLiteral(":/images/status3_setting.png")));
    // Given an alignment, the label keeps its own size and is centred across the column instead of
    // being stretched over it.
    verticalLayout_7->addWidget(label_16, 0, Qt::AlignHCenter);
    horizontalLayout_17->addLayout(verticalLayout_7);
    btnCloseSetting = new QPushButton(horizontalWidget);
    btnCloseSetting->setObjectName(QStringLiteral("btnCloseSetting"));
    btnCloseSetting->setMinimumSize(QSize(32, 32));
    btnCloseSetting->setMaximumSize(QSize(16, 16));
    btnCloseSetting->setStyleSheet(QLatin1String(kClearSpaceStyle));
    btnCloseSetting->setIcon(imageIcon(":/images/status3_closeX.png"));
    horizontalLayout_17->addWidget(btnCloseSetting, 0, Qt::AlignTop);
    settingLayout->addWidget(horizontalWidget);

    horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    // The right margin is 46 here and 20 in the folder row below. The difference of 26 px makes
    // room for that row's 20 px folder button and leaves 6 px for the gap before it, so the white
    // path field ends about where the sliders end.
    horizontalLayout_7->setContentsMargins(20, -1, 46, -1);
    label_2 = new QLabel(settingWidget);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setStyleSheet(QLatin1String(kClearStyle));
    label_2->setPixmap(QPixmap(QStringLiteral(":/images/status3_settingB.png")));
    horizontalLayout_7->addWidget(label_2);
    BritnessSlider = new QSlider(settingWidget);
    BritnessSlider->setObjectName(QStringLiteral("BritnessSlider"));
    // The one wide fixed width in the panel. The spacers on both sides of the panel take the spare
    // room, so this row largely decides how wide the panel is, and the ContrastSlider, whose width
    // is free, stretches to match.
    setFixed(BritnessSlider, 500, 25);
    BritnessSlider->setAutoFillBackground(false);
    BritnessSlider->setStyleSheet(QLatin1String(kSliderStyle));
    // No range is set, so QSlider's default of 0 to 99 applies, here and for ContrastSlider, and
    // 50 is about the middle. Code that reads these two must not expect 100 at the right end.
    BritnessSlider->setValue(50);
    // With tracking on, valueChanged is emitted while the handle is being dragged and not only
    // when it is released.
    BritnessSlider->setTracking(true);
    // A QSlider starts out vertical, so without this call the groove and handle rules of
    // kSliderStyle, written for the horizontal form, would not apply.
    BritnessSlider->setOrientation(Qt::Horizontal);
    BritnessSlider->setInvertedAppearance(false);
    horizontalLayout_7->addWidget(BritnessSlider);
    settingLayout->addLayout(horizontalLayout_7);

    horizontalLayout_9 = new QHBoxLayout();
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    horizontalLayout_9->setContentsMargins(20, -1, 46, -1);
    label_8 = new QLabel(settingWidget);
    label_8->setObjectName(QStringLiteral("label_8"));
    label_8->setStyleSheet(QLatin1String(kClearStyle));
    label_8->setPixmap(QPixmap(QStringLiteral(":/images/status3_settingC.png")));
    horizontalLayout_9->addWidget(label_8);
    ContrastSlider = new QSlider(settingWidget);
    ContrastSlider->setObjectName(QStringLiteral("ContrastSlider"));
    ContrastSlider->setMinimumSize(QSize(0, 25));
    ContrastSlider->setMaximumSize(QSize(16777215, 25));
    ContrastSlider->setStyleSheet(QLatin1String(kSliderStyle));
    ContrastSlider->setValue(50);
    ContrastSlider->setOrientation(Qt::Horizontal);
    horizontalLayout_9->addWidget(ContrastSlider);
    settingLayout->addLayout(horizontalLayout_9);

    horizontalLayout_11 = new QHBoxLayout();
    horizontalLayout_11->setObjectName(QStringLiteral("horizontalLayout_11"));
    horizontalLayout_11->setContentsMargins(20, -1, 20, -1);
    label_9 = new QLabel(settingWidget);
    label_9->setObjectName(QStringLiteral("label_9"));
    // The picture labels of the rows from here on are held at 40 px, so the fields to the right of
    // them start in the same column whatever the width of each picture.
    label_9->setMinimumSize(QSize(40, 0));
    label_9->setMaximumSize(QSize(40, 16777215));
    label_9->setStyleSheet(QLatin1String(kClearStyle));
    label_9->setPixmap(QPixmap(QStringLiteral(":/images/status3_album.png")));
    horizontalLayout_11->addWidget(label_9);
    lblDstPath = new QLabel(settingWidget);
    lblDstPath->setObjectName(QStringLiteral("lblDstPath"));
    lblDstPath->setMinimumSize(QSize(0, 25));
    // A label without word wrap asks for the width of its whole text. The limit of 500 px keeps a
    // long folder path from widening the panel; the part that does not fit is cut off.
    lblDstPath->setMaximumSize(QSize(500, 25));
    lblDstPath->setFont(arialFont(12));
    lblDstPath->setStyleSheet(QStringLiteral("background:rgb(255, 255, 255)"));
    horizontalLayout_11->addWidget(lblDstPath);
    btnFolder = new QPushButton(settingWidget);
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    setFixed(btnFolder, 20, 20);
    // The folder picture is the button's border image and is stretched to the 20 x 20 set above.
    // The button has no caption either, as retranslateUi() gives it an empty text.
    btnFolder->setStyleSheet(QStringLiteral(
        "background-color:transparent; \n"
        "border-image: url(:/images/status3_selectFile.png);"));
    btnFolder->setIconSize(QSize(20, 20));
    horizontalLayout_11->addWidget(btnFolder);
    settingLayout->addLayout(horizontalLayout_11);

    label_11 = new QLabel(settingWidget);
    label_11->setObjectName(QStringLiteral("label_11"));
    label_11->setFont(arialFont(12));
    label_11->setStyleSheet(QLatin1String(kGreyTextStyle));
    // Added straight to the panel's layout, which has no side margins. Its indent comes from the
    // spaces at the start of its text in retranslateUi().
    settingLayout->addWidget(label_11);

    horizontalLayout_14 = new QHBoxLayout();
    horizontalLayout_14->setObjectName(QStringLiteral("horizontalLayout_14"));
    horizontalLayout_14->setContentsMargins(20, -1, 46, -1);
    label_12 = new QLabel(settingWidget);
    label_12->setObjectName(QStringLiteral("label_12"));
    label_12->setMinimumSize(QSize(40, 0));
    label_12->setMaximumSize(QSize(40, 16777215));
    label_12->setStyleSheet(QLatin1String(kClearStyle));
    label_12->setPixmap(QPixmap(QStringLiteral(":/images/status3_settingD.png")));
    horizontalLayout_14->addWidget(label_12);
    // Shows the key for changing the mode. The same letter also stands in label_changeResolution
    // on the menu page; the two are separate widgets, so a change of key has to be written to
    // both. btn_key_recorde pairs with label_recorde and btn_key_capture with label_capture in the
    // same way.
    btn_key_changeResolution = new QPushButton(settingWidget);
    btn_key_changeResolution->setObjectName(QStringLiteral("btn_key_changeResolution"));
    btn_key_changeResolution->setMinimumSize(QSize(0, 25));
    btn_key_changeResolution->setMaximumSize(QSize(16777215, 25));
    btn_key_changeResolution->setFont(arialFont(12));
    btn_key_changeResolution->setLayoutDirection(Qt::LeftToRight);
    btn_key_changeResolution->setStyleSheet(QLatin1String(kKeyButtonStyle));
    horizontalLayout_14->addWidget(btn_key_changeResolution);
    label_13 = new QLabel(settingWidget);
    label_13->setObjectName(QStringLiteral("label_13"));
    label_13->setMinimumSize(QSize(40, 0));
    label_13->setMaximumSize(QSize(40, 16777215));
    label_13->setStyleSheet(QLatin1String(kClearStyle));
    label_13->setPixmap(QPixmap(QStringLiteral(":/images/status3_settingV.png")));
    horizontalLayout_14->addWidget(label_13);
    btn_key_recorde = new QPushButton(settingWidget);
    btn_key_recorde->setObjectName(QStringLiteral("btn_key_recorde"));
    btn_key_recorde->setMinimumSize(QSize(0, 25));
    btn_key_recorde->setMaximumSize(QSize(16777215, 25));
    btn_key_recorde->setFont(arialFont(12));
    btn_key_recorde->setStyleSheet(QLatin1String(kKeyButtonStyle));
    horizontalLayout_14->addWidget(btn_key_recorde);
    settingLayout->addLayout(horizontalLayout_14);

    horizontalLayout_15 = new QHBoxLayout();
    horizontalLayout_15->setObjectName(QStringLiteral("horizontalLayout_15"));
    horizontalLayout_15->setContentsMargins(20, -1, 46, -1);
    label_15 = new QLabel(settingWidget);
    label_15->setObjectName(QStringLiteral("label_15"));
    label_15->setMinimumSize(QSize(40, 0));
    label_15->setMaximumSize(QSize(40, 16777215));
    label_15->setStyleSheet(QLatin1String(kClearStyle));
    label_15->setPixmap(QPixmap(QStringLiteral(":/images/status3_settingP.png")));
    horizontalLayout_15->addWidget(label_15);
    btn_key_capture = new QPushButton(settingWidget);
    btn_key_capture->setObjectName(QStringLiteral("btn_key_capture"));
    btn_key_capture->setFont(arialFont(12));
    btn_key_capture->setStyleSheet(QLatin1String(kKeyButtonStyle));
    horizontalLayout_15->addWidget(btn_key_capture);
    // label_10 and label_14 stay empty. They stand where the row above has its second picture and
    // second key button, so that btn_key_capture does not stretch across the whole row.
    label_10 = new QLabel(settingWidget);
    label_10->setObjectName(QStringLiteral("label_10"));
    label_10->setStyleSheet(QLatin1String(kClearStyle));
    horizontalLayout_15->addWidget(label_10);
    label_14 = new QLabel(settingWidget);
    label_14->setObjectName(QStringLiteral("label_14"));
    label_14->setMinimumSize(QSize(40, 0));
    label_14->setMaximumSize(QSize(40, 16777215));
    label_14->setStyleSheet(QLatin1String(kClearStyle));
    horizontalLayout_15->addWidget(label_14);
    settingLayout->addLayout(horizontalLayout_15);

    horizontalLayout_3->addWidget(settingWidget);
    // Together with horizontalSpacer on the other side this centres the panel in the left column,
    // since two equal expanding spacers share the spare width evenly.
    horizontalSpacer_2 = hSpacer();
    horizontalLayout_3->addItem(horizontalSpacer_2);
    verticalLayout->addLayout(horizontalLayout_3);

    // ---- Instruction lines -----------------------------------------------------------------
    horizontalLayout_down = new QHBoxLayout();
    horizontalLayout_down->setSpacing(0);
    horizontalLayout_down->setObjectName(QStringLiteral("horizontalLayout_down"));
    introtextWidget = new QWidget(widgetX);
    introtextWidget->setObjectName(QStringLiteral("introtextWidget"));
    introtextWidget->setStyleSheet(QString());
    verticalLayout_13 = new QVBoxLayout(introtextWidget);
    verticalLayout_13->setObjectName(QStringLiteral("verticalLayout_13"));
    // Only the left margin is set. The layout is installed on a widget, so the other three take
    // the style's default.
    verticalLayout_13->setContentsMargins(100, -1, -1, -1);
    verticalSpacer_3 = vSpacer();
    verticalLayout_13->addItem(verticalSpacer_3);
    // The three lines are added as label_21, label_20, label_19, and retranslateUi() gives them
    // the numbers 1, 2 and 3 in that order. The object names run against the order on screen, so
    // go by the order of the addWidget() calls when changing a line.
    label_21 = new QLabel(introtextWidget);
    label_21->setObjectName(QStringLiteral("label_21"));
    label_21->setFont(arialFont(16));
    label_21->setStyleSheet(QLatin1String(kIntroTextStyle));
    verticalLayout_13->addWidget(label_21);
    label_20 = new QLabel(introtextWidget);
    label_20->setObjectName(QStringLiteral("label_20"));
    label_20->setFont(arialFont(16));
    label_20->setStyleSheet(QLatin1String(kIntroTextStyle));
    verticalLayout_13->addWidget(label_20);
    label_19 = new QLabel(introtextWidget);
    label_19->setObjectName(QStringLiteral("label_19"));
    label_19->setFont(arialFont(16));
    label_19->setStyleSheet(QLatin1String(kIntroTextStyle));
    verticalLayout_13->addWidget(label_19);
    // With verticalSpacer_3 above the lines, this keeps the three of them together in the middle
    // of the height the widget gets.
    verticalSpacer_4 = vSpacer();
    verticalLayout_13->addItem(verticalSpacer_4);
    horizontalLayout_down->addWidget(introtextWidget);
    // An upright spacer in a horizontal row: it adds at least 20 px of width after the text and
    // lets the row grow in height.
    verticalSpacer_5 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    horizontalLayout_down->addItem(verticalSpacer_5);
    verticalLayout->addLayout(horizontalLayout_down);
    horizontalLayout_2->addLayout(verticalLayout);

    // ---- Side panel ------------------------------------------------------------------------
    verticalWidget = new QWidget(widgetX);
    verticalWidget->setObjectName(QStringLiteral("verticalWidget"));
    // The width is fixed at 300 px and the height is free. Several sizes inside, such as the
    // margins and button widths of the menu rows, are chosen to add up within these 300 px.
    verticalWidget->setMinimumSize(QSize(300, 0));
    verticalWidget->setMaximumSize(QSize(300, 16777215));
    verticalLayout_8 = new QVBoxLayout(verticalWidget);
    verticalLayout_8->setSpacing(0);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);
    widget_menu = new QStackedWidget(verticalWidget);
    widget_menu->setObjectName(QStringLiteral("widget_menu"));
    // This minimum must stay. A stack otherwise asks for the largest minimum among all its pages,
    // shown or not, and the gallery page alone would demand 930 px of height. Set by hand, the
    // minimum lets the side panel shrink along with the window; a page that is too tall is then
    // cut off at the bottom.
    widget_menu->setMinimumSize(QSize(30, 30));
    widget_menu->setMaximumSize(QSize(300, 16777215));
    // Without a selector, this reaches the pages and their children as well. A widget below that
    // needs a background has to set its own sheet, as the dark panels do.
    widget_menu->setStyleSheet(QStringLiteral("background: transparent"));

    // Page 0: collapsed, only the round open button.
    page1 = new QWidget();
    page1->setObjectName(QStringLiteral("page1"));
    page1->setMinimumSize(QSize(0, 50));
    page1->setMaximumSize(QSize(16777215, 50));
    verticalLayout_3 = new QVBoxLayout(page1);
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    // Pushes the button to the right edge of the page.
    horizontalSpacer_3 = hSpacer();
    horizontalLayout_4->addItem(horizontalSpacer_3);
    btnState1 = new QPushButton(page1);
    btnState1->setObjectName(QStringLiteral("btnState1"));
    btnState1->setMinimumSize(QSize(30, 30));
    btnState1->setIcon(imageIcon(":/images/status1_open.png"));
    btnState1->setIconSize(QSize(30, 30));
    horizontalLayout_4->addWidget(btnState1);
    verticalLayout_3->addLayout(horizontalLayout_4);
    // addWidget() takes over the page, which was created without a parent, and gives it the next
    // index. The order of the four addWidget() calls on widget_menu therefore defines the page
    // numbers 0 to 3, and a page inserted in between would shift those after it, including the
    // index selected at the end of setupUi().
    widget_menu->addWidget(page1);

    // Page 1: compact, the rate text and the button that opens the menu.
    page2 = new QWidget();
    page2->setObjectName(QStringLiteral("page2"));
    page2->setMinimumSize(QSize(0, 30));
    page2->setMaximumSize(QSize(16777215, 30));
    verticalLayout_2 = new QVBoxLayout(page2);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    // A widget in spite of its name; the layout is the one installed on it. A separate widget is
    // needed because it carries the dark background of the strip, which a layout cannot paint.
    hlayout = new QWidget(page2);
    hlayout->setObjectName(QStringLiteral("hlayout"));
    hlayout->setStyleSheet(QLatin1String(kDarkPanelStyle));
    horizontalLayout = new QHBoxLayout(hlayout);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalSpacer_4 = new QSpacerItem(40, 16, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_4);
    // The recording time of the compact page. btnHintRecord shows the same on the full menu,
    // starting from the same text, so both have to be updated together. Both are left visible
    // here.
    btnState2_record = new QPushButton(hlayout);
    btnState2_record->setObjectName(QStringLiteral("btnState2_record"));
    btnState2_record->setMinimumSize(QSize(0, 30));
    btnState2_record->setMaximumSize(QSize(16777215, 30));
    btnState2_record->setFont(arialFont(12));
    btnState2_record->setStyleSheet(QStringLiteral(
        "border: none;\n"
        "color: #ff5145;\n"
        "background: transparent;"));
    btnState2_record->setIcon(imageIcon(":/images/status2_record.png"));
    horizontalLayout->addWidget(btnState2_record);
    // A QLabel in spite of its prefix, so it has no clicked signal. Its counterpart on the full
    // menu, btnState3_fps, is a push button, and a new rate text has to be set on both.
    btnState2_fps = new QLabel(hlayout);
    btnState2_fps->setObjectName(QStringLiteral("btnState2_fps"));
    btnState2_fps->setMinimumSize(QSize(0, 16));
    btnState2_fps->setFont(arialFont(12));
    btnState2_fps->setStyleSheet(QLatin1String(kFpsTextStyle));
    horizontalLayout->addWidget(btnState2_fps);
    btnState2 = new QPushButton(hlayout);
    btnState2->setObjectName(QStringLiteral("btnState2"));
    btnState2->setMinimumSize(QSize(30, 30));
    btnState2->setIcon(imageIcon(":/images/status2_open.png"));
    btnState2->setIconSize(QSize(30, 30));
    horizontalLayout->addWidget(btnState2);
    verticalLayout_2->addWidget(hlayout);
    widget_menu->addWidget(page2);

    // Page 2: the full menu.
    page_3 = new QWidget();
    page_3->setObjectName(QStringLiteral("page_3"));
    page_3->setMinimumSize(QSize(0, 400));
    page_3->setMaximumSize(QSize(16777215, 630));
    verticalLayout_6 = new QVBoxLayout(page_3);
    verticalLayout_6->setSpacing(0);
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    // The bottom margin lies outside the dark panel and shows the stack's transparent background.
    // Of the page's largest height of 630 px the panel itself can therefore use 610.
    verticalLayout_6->setContentsMargins(0, 0, 0, 20);
    // Carries the dark background of the whole menu and is the parent of the rows' widgets. Since
    // its sheet reaches all of them, each row's widgets set a transparent or otherwise different
    // background of their own.
    verticalWidget_2 = new QWidget(page_3);
    verticalWidget_2->setObjectName(QStringLiteral("verticalWidget_2"));
    verticalWidget_2->setStyleSheet(QLatin1String(kDarkPanelStyle));
    verticalLayout_4 = new QVBoxLayout(verticalWidget_2);
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    // The top row of the menu: the recording time, the rate text held to the right, and the fixed
    // 30 x 30 button in the corner.
    horizontalLayout_10 = new QHBoxLayout();
    horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
    btnHintRecord = new QPushButton(verticalWidget_2);
    btnHintRecord->setObjectName(QStringLiteral("btnHintRecord"));
    btnHintRecord->setMinimumSize(QSize(0, 30));
    btnHintRecord->setMaximumSize(QSize(16777215, 30));
    btnHintRecord->setFont(arialFont(12));
    btnHintRecord->setStyleSheet(QStringLiteral(
        "border: none;\n"
        "color: #ff5145;\n"
        "background: transparent;"));
    btnHintRecord->setIcon(imageIcon(":/images/status2_record.png"));
    horizontalLayout_10->addWidget(btnHintRecord);
    btnState3_fps = new QPushButton(verticalWidget_2);
    btnState3_fps->setObjectName(QStringLiteral("btnState3_fps"));
    btnState3_fps->setMinimumSize(QSize(0, 30));
    btnState3_fps->setMaximumSize(QSize(16777215, 30));
    btnState3_fps->setFont(arialFont(12));
    btnState3_fps->setStyleSheet(QLatin1String(kFpsTextStyle));
    horizontalLayout_10->addWidget(btnState3_fps, 0, Qt::AlignRight);
    btnState3 = new QPushButton(verticalWidget_2);
    btnState3->setObjectName(QStringLiteral("btnState3"));
    setFixed(btnState3, 30, 30);
    btnState3->setStyleSheet(QLatin1String(kClearSpaceStyle));
    btnState3->setIcon(imageIcon(":/images/status3_close_normal.png"));
    btnState3->setIconSize(QSize(30, 30));
    horizontalLayout_10->addWidget(btnState3, 0, Qt::AlignTop);
    verticalLayout_4->addLayout(horizontalLayout_10);

    // Capture modes with the change-mode badge on their left.
    horizontalLayout_13 = new QHBoxLayout();
    horizontalLayout_13->setObjectName(QStringLiteral("horizontalLayout_13"));
    verticalLayout_10 = new QVBoxLayout();
    verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
    // The widths of this row have to fit the 300 px panel: 40 and 10 for these margins, 40 for the
    // picture, 165 for the mode buttons and 24 for the empty label at the end make 279, which
    // leaves 21 px for the gaps between the columns.
    verticalLayout_10->setContentsMargins(40, -1, 10, -1);
    label = new QLabel(verticalWidget_2);
    label->setObjectName(QStringLiteral("label"));
    setFixed(label, 40, 40);
    label->setStyleSheet(QStringLiteral(
        "background-color: transparent;\n"
        "border-image: url(:/images/status3_Dicon.png);"));
    verticalLayout_10->addWidget(label, 0, Qt::AlignRight);
    verticalWidget1 = new QWidget(verticalWidget_2);
    verticalWidget1->setObjectName(QStringLiteral("verticalWidget1"));
    setFixed(verticalWidget1, 38, 38);
    verticalWidget1->setStyleSheet(QLatin1String(kBadgeStyle));
    verticalLayout_14 = new QVBoxLayout(verticalWidget1);
    verticalLayout_14->setSpacing(0);
    verticalLayout_14->setObjectName(QStringLiteral("verticalLayout_14"));
    // The margins leave exactly the size of the label: 38 - 4 - 4 = 30 wide and 38 - 0 - 8 = 30
    // high. The extra 8 px at the bottom lift the letter above the middle of the picture. Changing
    // the badge, the margins or the label means changing the others too.
    verticalLayout_14->setContentsMargins(4, 0, 4, 8);
    label_changeResolution = new QLabel(verticalWidget1);
    label_changeResolution->setObjectName(QStringLiteral("label_changeResolution"));
    setFixed(label_changeResolution, 30, 30);
    label_changeResolution->setFont(arialFont(12, true));
    label_changeResolution->setLayoutDirection(Qt::LeftToRight);
    label_changeResolution->setStyleSheet(QLatin1String(kBadgeTextStyle));
    // This call is what centres the letter, since a QLabel does not follow the text-align in
    // kBadgeTextStyle.
    label_changeResolution->setAlignment(Qt::AlignCenter);
    verticalLayout_14->addWidget(label_changeResolution);
    verticalLayout_10->addWidget(verticalWidget1, 0, Qt::AlignRight);
    horizontalLayout_13->addLayout(verticalLayout_10);

    verticalLayout_9 = new QVBoxLayout();
    // Three buttons of 33 px with 10 px between them make a column of 3 x 33 + 2 x 10 = 119 px.
    verticalLayout_9->setSpacing(10);
    verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
    btnFHD60 = new BtnHover(verticalWidget_2);
    btnFHD60->setObjectName(QStringLiteral("btnFHD60"));
    btnFHD60->setMinimumSize(QSize(165, 33));
    btnFHD60->setStyleSheet(borderImageStyle("status3_FHD60_normal.png"));
    verticalLayout_9->addWidget(btnFHD60);
    btnFHD30 = new BtnHover(verticalWidget_2);
    btnFHD30->setObjectName(QStringLiteral("btnFHD30"));
    setFixed(btnFHD30, 165, 33);
    btnFHD30->setStyleSheet(borderImageStyle("status3_FHD30_normal.png"));
    verticalLayout_9->addWidget(btnFHD30);
    btnHD60 = new BtnHover(verticalWidget_2);
    btnHD60->setObjectName(QStringLiteral("btnHD60"));
    setFixed(btnHD60, 165, 33);
    btnHD60->setStyleSheet(borderImageStyle("status3_HD60_normal.png"));
    verticalLayout_9->addWidget(btnHD60);
    horizontalLayout_13->addLayout(verticalLayout_9);
    // An empty label of fixed width, used as a margin at the right of the row.
    label_7 = new QLabel(verticalWidget_2);
    label_7->setObjectName(QStringLiteral("label_7"));
    label_7->setMinimumSize(QSize(24, 0));
    label_7->setMaximumSize(QSize(24, 16777215));
    label_7->setStyleSheet(QLatin1String(kClearSpaceStyle));
    horizontalLayout_13->addWidget(label_7);
    verticalLayout_4->addLayout(horizontalLayout_13);

    // Microphone switch and level.
    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setSpacing(10);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    // With 30 px on each side the row has 240 px. Two 70 px buttons and two gaps of 10 leave the
    // slider 80 px while both buttons are visible. A hidden widget takes no room in a box layout,
    // so with one of them hidden the slider grows to 160 px. Both start visible; the sound row
    // below has the same measures.
    horizontalLayout_5->setContentsMargins(30, -1, 30, -1);
    btnMicMute = new BtnHover(verticalWidget_2);
    btnMicMute->setObjectName(QStringLiteral("btnMicMute"));
    btnMicMute->setMinimumSize(QSize(70, 70));
    btnMicMute->setStyleSheet(QStringLiteral(
        "background-color: transparent;\n"
        "border-image: url(:/images/status3_mic_off_normal.png);"));
    horizontalLayout_5->addWidget(btnMicMute);
    btnMicVoice = new BtnHover(verticalWidget_2);
    btnMicVoice->setObjectName(QStringLiteral("btnMicVoice"));
    setFixed(btnMicVoice, 70, 70);
    btnMicVoice->setStyleSheet(QStringLiteral(
        "background-color: transparent;\n"
        "border-image: url(:/images/status3_mic_on_normal.png);"));
    btnMicVoice->setIconSize(QSize(70, 70));
    horizontalLayout_5->addWidget(btnMicVoice);
    MicVoiceSlider = new QSlider(verticalWidget_2);
    MicVoiceSlider->setObjectName(QStringLiteral("MicVoiceSlider"));
    MicVoiceSlider->setMinimumSize(QSize(0, 25));
    MicVoiceSlider->setStyleSheet(QLatin1String(kSliderStyle));
    // The maximum has to be set before the value: with the default maximum of 99, setValue(100)
    // would be cut to 99.
    MicVoiceSlider->setMaximum(100);
    MicVoiceSlider->setValue(100);
    MicVoiceSlider->setOrientation(Qt::Horizontal);
    horizontalLayout_5->addWidget(MicVoiceSlider);
    verticalLayout_4->addLayout(horizontalLayout_5);

    // Sound switch and volume.
    horizontalLayout_18 = new QHBoxLayout();
    horizontalLayout_18->setSpacing(10);
    horizontalLayout_18->setObjectName(QStringLiteral("horizontalLayout_18"));
    horizontalLayout_18->setContentsMargins(30, -1, 30, -1);
    btnMute = new BtnHover(verticalWidget_2);
    btnMute->setObjectName(QStringLiteral("btnMute"));
    setFixed(btnMute, 70, 70);
    btnMute->setStyleSheet(QStringLiteral(
        "background-color: transparent;\n"
        "border-image: url(:/images/status3_vol_off_normal.png);"));
    btnMute->setIconSize(QSize(70, 70));
    horizontalLayout_18->addWidget(btnMute);
    btnVoice = new BtnHover(verticalWidget_2);
    btnVoice->setObjectName(QStringLiteral("btnVoice"));
    setFixed(btnVoice, 70, 70);
    btnVoice->setStyleSheet(QStringLiteral(
        "background-color: transparent;\n"
        "border-image: url(:/images/status3_vol_on_normal.png);"));
    btnVoice->setIconSize(QSize(70, 70));
    horizontalLayout_18->addWidget(btnVoice);
    VoiceSlider = new QSlider(verticalWidget_2);
    VoiceSlider->setObjectName(QStringLiteral("VoiceSlider"));
    VoiceSlider->setMinimumSize(QSize(0, 25));
    VoiceSlider->setStyleSheet(QLatin1String(kSliderStyle));
    // Again the maximum comes before the value, or 128 would be cut to 99. The scale differs from
    // that of the microphone slider, 0 to 128 here against 0 to 100 there, so a value must not be
    // carried from one to the other unscaled.
    VoiceSlider->setMaximum(128);
    VoiceSlider->setValue(128);
    VoiceSlider->setOrientation(Qt::Horizontal);
    horizontalLayout_18->addWidget(VoiceSlider);
    verticalLayout_4->addLayout(horizontalLayout_18);

    // Record and snapshot buttons.
    horizontalLayout_6 = new QHBoxLayout();
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    // The row is two equal halves, each a spacer, a button and a spacer. In the 300 px panel the
    // centres of the buttons lie near 75 and 225 px, whatever the width of the buttons.
    horizontalSpacer_5 = hSpacer();
    horizontalLayout_6->addItem(horizontalSpacer_5);
    btnRecord = new BtnHover(verticalWidget_2);
    btnRecord->setObjectName(QStringLiteral("btnRecord"));
    QSizePolicy recordPolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    recordPolicy.setHorizontalStretch(0);
    recordPolicy.setVerticalStretch(0);
    // A newly made policy has no height-for-width flag, so the button's own setting is copied
    // before the whole policy is replaced. The size itself is then pinned to 100 x 100 by
    // setFixed().
    recordPolicy.setHeightForWidth(btnRecord->sizePolicy().hasHeightForWidth());
    btnRecord->setSizePolicy(recordPolicy);
    setFixed(btnRecord, 100, 100);
    btnRecord->setStyleSheet(QStringLiteral(
        "background-color:transparent; \n"
        "border-image: url(:/images/status3_video_normal.png);"));
    btnRecord->setIconSize(QSize(100, 100));
    horizontalLayout_6->addWidget(btnRecord);
    horizontalSpacer_6 = hSpacer();
    horizontalLayout_6->addItem(horizontalSpacer_6);
    horizontalSpacer_7 = hSpacer();
    horizontalLayout_6->addItem(horizontalSpacer_7);
    btnCapture = new BtnHover(verticalWidget_2);
    btnCapture->setObjectName(QStringLiteral("btnCapture"));
    setFixed(btnCapture, 100, 100);
    btnCapture->setStyleSheet(QStringLiteral(
        "background-color:transparent; \n"
        "border-image: url(:/images/status3_photo_normal.png);"));
    btnCapture->setIconSize(QSize(100, 100));
    horizontalLayout_6->addWidget(btnCapture);
    horizontalSpacer_8 = hSpacer();
    horizontalLayout_6->addItem(horizontalSpacer_8);
    verticalLayout_4->addLayout(horizontalLayout_6);

    // Hotkey badges under the record and snapshot buttons.
    horizontalLayout_8 = new QHBoxLayout();
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    // Repeats the pattern of spacers of the row above, so each badge is centred under its button
    // although it is only 39 px wide: the centres fall near 75 and 225 px in both rows. A spacer
    // added to or taken from one row has to be changed in the other as well.
    horizontalSpacer_9 = hSpacer();
    horizontalLayout_8->addItem(horizontalSpacer_9);
    verticalWidget2 = new QWidget(verticalWidget_2);
    verticalWidget2->setObjectName(QStringLiteral("verticalWidget2"));
    setFixed(verticalWidget2, 39, 40);
    verticalWidget2->setStyleSheet(QLatin1String(kBadgeStyle));
    verticalLayout_11 = new QVBoxLayout(verticalWidget2);
    verticalLayout_11->setSpacing(0);
    verticalLayout_11->setObjectName(QStringLiteral("verticalLayout_11"));
    // The same margins as in the mode badge, in a slightly larger box: 39 - 8 = 31 by 40 - 8 = 32
    // px are left, enough for the 30 x 30 label.
    verticalLayout_11->setContentsMargins(4, 0, 4, 8);
    label_recorde = new QLabel(verticalWidget2);
    label_recorde->setObjectName(QStringLiteral("label_recorde"));
    setFixed(label_recorde, 30, 30);
    label_recorde->setFont(arialFont(12, true));
    label_recorde->setStyleSheet(QLatin1String(kBadgeTextStyle));
    label_recorde->setAlignment(Qt::AlignCenter);
    verticalLayout_11->addWidget(label_recorde);
    horizontalLayout_8->addWidget(verticalWidget2);
    horizontalSpacer_10 = hSpacer();
    horizontalLayout_8->addItem(horizontalSpacer_10);
    horizontalSpacer_11 = hSpacer();
    horizontalLayout_8->addItem(horizontalSpacer_11);
    verticalWidget3 = new QWidget(verticalWidget_2);
    verticalWidget3->setObjectName(QStringLiteral("verticalWidget3"));
    setFixed(verticalWidget3, 39, 40);
    verticalWidget3->setStyleSheet(QLatin1String(kBadgeStyle));
    verticalLayout_12 = new QVBoxLayout(verticalWidget3);
    verticalLayout_12->setSpacing(0);
    verticalLayout_12->setObjectName(QStringLiteral("verticalLayout_12"));
    verticalLayout_12->setContentsMargins(4, 0, 4, 8);
    label_capture = new QLabel(verticalWidget3);
    label_capture->setObjectName(QStringLiteral("label_capture"));
    setFixed(label_capture, 30, 30);
    label_capture->setFont(arialFont(12, true));
    label_capture->setStyleSheet(QLatin1String(kBadgeTextStyle));
    label_capture->setAlignment(Qt::AlignCenter);
    verticalLayout_12->addWidget(label_capture);
    horizontalLayout_8->addWidget(verticalWidget3);
    horizontalSpacer_12 = hSpacer();
    horizontalLayout_8->addItem(horizontalSpacer_12);
    verticalLayout_4->addLayout(horizontalLayout_8);

    // Gallery, settings and exit.
    horizontalLayout_12 = new QHBoxLayout();
    // No spacers in this row: the three buttons take 210 of the 300 px and the layout divides the
    // remaining 90 px itself.
    horizontalLayout_12->setObjectName(QStringLiteral("horizontalLayout_12"));
    btngalleryopen = new BtnHover(verticalWidget_2);
    btngalleryopen->setObjectName(QStringLiteral("btngalleryopen"));
    setFixed(btngalleryopen, 70, 70);
    btngalleryopen->setStyleSheet(borderImageStyle("status3_album_normal.png"));
    btngalleryopen->setIconSize(QSize(75, 75));
    horizontalLayout_12->addWidget(btngalleryopen);
    btnSetting = new BtnHover(verticalWidget_2);
    btnSetting->setObjectName(QStringLiteral("btnSetting"));
    setFixed(btnSetting, 70, 70);
    btnSetting->setStyleSheet(borderImageStyle("status3_setting_normal.png"));
    btnSetting->setIconSize(QSize(75, 75));
    horizontalLayout_12->addWidget(btnSetting);
    btnExit = new BtnHover(verticalWidget_2);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    setFixed(btnExit, 70, 70);
    btnExit->setStyleSheet(borderImageStyle("status3_exit_normal.png"));
    btnExit->setIconSize(QSize(75, 75));
    horizontalLayout_12->addWidget(btnExit);
    verticalLayout_4->addLayout(horizontalLayout_12);

    // Starts with a placeholder from retranslateUi(); the real version text has to be set after
    // setupUi().
    labelVersion = new QLabel(verticalWidget_2);
    labelVersion->setObjectName(QStringLiteral("labelVersion"));
    labelVersion->setFont(arialFont(12));
    labelVersion->setStyleSheet(QStringLiteral(
        "background-color:  black;\n"
        "color: white;\n"
        "border: none;\n"
        "text-align:center;\n"
        "background: transparent;"));
    labelVersion->setAlignment(Qt::AlignCenter);
    verticalLayout_4->addWidget(labelVersion);
    verticalLayout_6->addWidget(verticalWidget_2);
    widget_menu->addWidget(page_3);

    // Page 3: the gallery list.
    page_gallery = new QWidget();
    page_gallery->setObjectName(QStringLiteral("page_gallery"));
    // The height is fixed at 930 px. With the 150 px of galleryContainer below the stack this
    // makes 1080, the height at which the window opens, so the two fill the side panel exactly and
    // verticalSpacer_2 shrinks to nothing.
    page_gallery->setMinimumSize(QSize(0, 930));
    page_gallery->setMaximumSize(QSize(16777215, 930));
    // The sheet has no selector and so also reaches the children. Those without a background of
    // their own, such as the scroll area, paint the same dark colour once more over the page.
    page_gallery->setStyleSheet(QLatin1String(kDarkPanelStyle));
    verticalLayout_5 = new QVBoxLayout(page_gallery);
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_16 = new QHBoxLayout();
    horizontalLayout_16->setSpacing(15);
    horizontalLayout_16->setObjectName(QStringLiteral("horizontalLayout_16"));
    horizontalLayout_16->setContentsMargins(20, -1, -1, -1);
    label_3 = new QLabel(page_gallery);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setMinimumSize(QSize(40, 30));
    label_3->setStyleSheet(QStringLiteral(
        "background-color: transparent;\n"
        "border-image: url(:/images/status3_album.png);"));
    horizontalLayout_16->addWidget(label_3);
    // Shows the folder on the gallery page, while lblDstPath shows it in the settings panel. They
    // are separate labels, so a new folder has to be written to both.
    galleryDstPath = new QLabel(page_gallery);
    galleryDstPath->setObjectName(QStringLiteral("galleryDstPath"));
    galleryDstPath->setMinimumSize(QSize(270, 0));
    galleryDstPath->setFont(arialFont(11));
    galleryDstPath->setStyleSheet(QLatin1String(kGreyTextStyle));
    horizontalLayout_16->addWidget(galleryDstPath);
    closegallery = new QPushButton(page_gallery);
    closegallery->setObjectName(QStringLiteral("closegallery"));
    closegallery->setMinimumSize(QSize(30, 30));
    closegallery->setIcon(imageIcon(":/images/status3_closeX.png"));
    closegallery->setIconSize(QSize(30, 30));
    horizontalLayout_16->addWidget(closegallery);
    verticalLayout_5->addLayout(horizontalLayout_16);
    scrollArea = new QScrollArea(page_gallery);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // The contents widget follows the width of the viewport and grows in height with its entries.
    // Without this it would keep the size it was given by hand.
    scrollArea->setWidgetResizable(true);
    galleryAreaWidgetContents = new QWidget();
    galleryAreaWidgetContents->setObjectName(QStringLiteral("galleryAreaWidgetContents"));
    // Only a starting size: once the widget is in the resizable scroll area, the area sets its
    // geometry.
    galleryAreaWidgetContents->setGeometry(QRect(0, 0, 98, 888));
    // Left empty here; the gallery entries are meant to be added to this layout. It is installed
    // before setWidget() is called, as QScrollArea needs it to be for the contents to be shown.
    galleryshowArea = new QVBoxLayout(galleryAreaWidgetContents);
    galleryshowArea->setObjectName(QStringLiteral("galleryshowArea"));
    galleryshowArea->setContentsMargins(0, 0, 0, 0);
    scrollArea->setWidget(galleryAreaWidgetContents);
    verticalLayout_5->addWidget(scrollArea);
    widget_menu->addWidget(page_gallery);

    verticalLayout_8->addWidget(widget_menu);
    // Takes up the height between the stack and galleryContainer, which keeps the container at the
    // bottom of the side panel.
    verticalSpacer_2 = vSpacer();
    verticalLayout_8->addItem(verticalSpacer_2);
    galleryContainer = new QWidget(verticalWidget);
    galleryContainer->setObjectName(QStringLiteral("galleryContainer"));
    setFixed(galleryContainer, 300, 150);
    // Stays empty in setupUi(). The container still takes its 150 px at the bottom, because its
    // size is fixed and does not depend on what it holds.
    widgetGalleryContainerLayout = new QHBoxLayout(galleryContainer);
    widgetGalleryContainerLayout->setSpacing(0);
    widgetGalleryContainerLayout->setObjectName(QStringLiteral("widgetGalleryContainerLayout"));
    widgetGalleryContainerLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_8->addWidget(galleryContainer);
    // Added after the left column, which places the panel at the right edge.
    horizontalLayout_2->addWidget(verticalWidget);

    gridLayout->addWidget(widgetX, 0, 0, 1, 1);

    // ---- Video holder: the view itself is added by the window ------------------------------
    glHolder = new QWidget(centralwidget);
    glHolder->setObjectName(QStringLiteral("glHolder"));
    glHolder->setEnabled(true);
    glHolder->setMinimumSize(QSize(960, 540));
    // Without margins or spacing, a widget added here covers the holder completely and follows its
    // size.
    glHolderLayout = new QHBoxLayout(glHolder);
    glHolderLayout->setSpacing(0);
    glHolderLayout->setObjectName(QStringLiteral("glHolderLayout"));
    glHolderLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(glHolder, 0, 0, 1, 1);

    // ---- Mask layer: a grey sheet larger than any window, greying the last picture -----------
    zwidget = new QWidget(centralwidget);
    zwidget->setObjectName(QStringLiteral("zwidget"));
    zwidget->setEnabled(false);
    // The mask is a child of zwidget but in no layout, so it does not follow the window's size.
    // zwidget does, and clips it to the visible part.
    glMask = new QLabel(zwidget);
    glMask->setObjectName(QStringLiteral("glMask"));
    // Starting at -100, the sheet reaches to x = 2300 and y = 1100 within its parent. At 1920 x
    // 1080 that leaves 380 px over at the right and 20 px at the bottom. With alpha 100 of 255 it
    // covers about 39 %, so the picture below still shows through.
    glMask->setGeometry(QRect(-100, -100, 2400, 1200));
    setFixed(glMask, 2400, 1200);
    glMask->setStyleSheet(QStringLiteral("background-color: rgba(173, 173, 173, 100)"));
    gridLayout->addWidget(zwidget, 0, 0, 1, 1);

    MainWindow->setCentralWidget(centralwidget);
    // Bottom to top: video, mask, controls.
    glHolder->raise();
    zwidget->raise();
    // Siblings stack in the order of their creation, and widgetX was created first, so without
    // these calls it would lie under the video and could not be clicked. A new layer needs a
    // raise() of its own at the right place in this sequence.
    widgetX->raise();

    // Comes after the last widget has been created, since it uses their pointers without checking
    // them.
    retranslateUi(MainWindow);

    // The first page added, index 0, would otherwise stay current. Index 2 is page_3, the full
    // menu.
    widget_menu->setCurrentIndex(2);

    // Looks among the window's children for slots named on_<object name>_<signal>, so changing an
    // object name above silently detaches its slot at compile time and shows up only as a warning
    // at run time. It comes last: the children must exist with their names, and the starting
    // values and page set above do not reach these slots.
    QMetaObject::connectSlotsByName(MainWindow);
}

// Can be called again after a change of language, but it also puts the starting texts back over
// those set at run time: the folder paths, the keys, the rate, the recording time and the version.
// The caller has to set these again afterwards. The context "MainWindow" is part of the lookup key
// in the translation files and must stay the same.
void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow)
{
    MainWindow->setWindowTitle(QCoreApplication::translate("MainWindow", "MainWindow", nullptr));
    // A label shows either a text or a picture. The labels that got a pixmap in setupUi() must
    // keep an empty text here, as any other text would replace the picture.
    label_16->setText(QString());
    btnCloseSetting->setText(QString());
    label_2->setText(QString());
    label_8->setText(QString());
    label_9->setText(QString());
    lblDstPath->setText(QString());
    btnFolder->setText(QString());
    // The eight leading spaces are the heading's only indent and belong to the source text, so a
    // translation has to keep them.
    label_11->setText(QCoreApplication::translate(
        "MainWindow", "        客製化按鈕(您可以自行設定按鈕)", nullptr));
    label_12->setText(QString());
    // The letters D, V and P appear twice, here on the settings buttons and further down on the
    // badges of the menu. Keep the two sets equal, or the window starts with keys that contradict
    // each other.
    btn_key_changeResolution->setText(QCoreApplication::translate("MainWindow", "D", nullptr));
    label_13->setText(QString());
    btn_key_recorde->setText(QCoreApplication::translate("MainWindow", "V", nullptr));
    label_15->setText(QString());
    btn_key_capture->setText(QCoreApplication::translate("MainWindow", "P", nullptr));
    label_10->setText(QString());
    label_14->setText(QString());
    label_21->setText(QCoreApplication::translate(
        "MainWindow", "1.  將Zevrin插入Switch 或 PS5 HDMI插孔", nullptr));
    label_20->setText(QCoreApplication::translate(
        "MainWindow", "2.  將Switch插入底座或將PS5關機", nullptr));
    label_19->setText(QCoreApplication::translate(
        "MainWindow", "3.  使用USB Type C線與筆電進行連接", nullptr));
    btnState1->setText(QString());
    // The same starting text as for btnState3_fps. It is fixed and says nothing about the mode in
    // use until the window replaces it.
    btnState2_fps->setText(QCoreApplication::translate("MainWindow", "FHD 30 fps", nullptr));
    btnState2->setText(QString());
    btnHintRecord->setText(QCoreApplication::translate("MainWindow", "Rec 00:00:00", nullptr));
    btnState2_record->setText(QCoreApplication::translate("MainWindow", "Rec 00:00:00", nullptr));
    btnState3_fps->setText(QCoreApplication::translate("MainWindow", "FHD 30 fps", nullptr));
    btnState3->setText(QString());
    label->setText(QString());
    label_changeResolution->setText(QCoreApplication::translate("MainWindow", "D", nullptr));
    btnFHD60->setText(QString());
    btnFHD30->setText(QString());
    btnHD60->setText(QString());
    label_7->setText(QString());
    btnMicMute->setText(QString());
    btnMicVoice->setText(QCoreApplication::translate("MainWindow", "...", nullptr));
    btnMute->setText(QCoreApplication::translate("MainWindow", "...", nullptr));
    btnVoice->setText(QCoreApplication::translate("MainWindow", "...", nullptr));
    btnRecord->setText(QString());
    btnCapture->setText(QString());
    label_recorde->setText(QCoreApplication::translate("MainWindow", "V", nullptr));
    label_capture->setText(QCoreApplication::translate("MainWindow", "P", nullptr));
    btngalleryopen->setText(QString());
    btnSetting->setText(QString());
    btnExit->setText(QString());
    labelVersion->setText(QCoreApplication::translate("MainWindow", "version", nullptr));
    label_3->setText(QString());
    // A placeholder until the real folder is set; lblDstPath, the other folder label, starts empty
    // instead.
    galleryDstPath->setText(QCoreApplication::translate("MainWindow", "C:", nullptr));
    closegallery->setText(QString());
    glMask->setText(QString());
}
