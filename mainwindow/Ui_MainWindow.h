// Widget tree of the main window: creates every widget, layout and spacer with its object name,
// sizes, fonts, images and style sheets, and sets the translatable texts. Main thread only;
// every widget is owned by its Qt parent, this class only keeps pointers to them.
#pragma once

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "mainwindow/BtnHover.h"

// Holds the window's widget tree as plain pointers that setupUi fills and the window's code then
// reads. The members have no initialisers, so setupUi has to run before any of them is used, and
// retranslateUi works on the widgets it created. Destroying this object deletes no widget, and
// once the window is gone the pointers dangle.
class Ui_MainWindow {
public:
    QWidget* centralwidget;
    QGridLayout* gridLayout;

    // Controls layer (top of the stack).
    QWidget* widgetX;
    QHBoxLayout* horizontalLayout_2;
    QVBoxLayout* verticalLayout;
    // Spacers are layout items, not widgets: they cannot be shown or hidden, and the layout that
    // takes one deletes it. After changeSize() the layout has to be invalidated before the new
    // size counts.
    QSpacerItem* verticalSpacer;
    QHBoxLayout* horizontalLayout_3;
    QSpacerItem* horizontalSpacer;

    // Settings panel.
    QWidget* settingWidget;
    QVBoxLayout* settingLayout;
    QWidget* horizontalWidget;
    QHBoxLayout* horizontalLayout_17;
    QVBoxLayout* verticalLayout_7;
    QLabel* label_16;
    QPushButton* btnCloseSetting;
    QHBoxLayout* horizontalLayout_7;
    QLabel* label_2;
    // A QSlider holds integers, so a fractional setting has to be scaled both ways. setValue()
    // with a different value emits valueChanged just as dragging does, so loading a stored value
    // also runs the connected slots unless signals are blocked.
    QSlider* BritnessSlider;
    QHBoxLayout* horizontalLayout_9;
    QLabel* label_8;
    QSlider* ContrastSlider;
    QHBoxLayout* horizontalLayout_11;
    QLabel* label_9;
    QLabel* lblDstPath;
    QPushButton* btnFolder;
    QLabel* label_11;
    QHBoxLayout* horizontalLayout_14;
    QLabel* label_12;
    QPushButton* btn_key_changeResolution;
    QLabel* label_13;
    QPushButton* btn_key_recorde;
    QHBoxLayout* horizontalLayout_15;
    QLabel* label_15;
    QPushButton* btn_key_capture;
    QLabel* label_10;
    QLabel* label_14;
    QSpacerItem* horizontalSpacer_2;

    // Instruction lines.
    QHBoxLayout* horizontalLayout_down;
    QWidget* introtextWidget;
    QVBoxLayout* verticalLayout_13;
    QSpacerItem* verticalSpacer_3;
    QLabel* label_21;
    QLabel* label_20;
    QLabel* label_19;
    QSpacerItem* verticalSpacer_4;
    QSpacerItem* verticalSpacer_5;

    // Side panel.
    QWidget* verticalWidget;
    QVBoxLayout* verticalLayout_8;
    // A QStackedWidget shows one page at a time while the widgets of its hidden pages stay alive
    // and can still be updated. Page indexes follow insertion order, so choosing a page by its
    // pointer survives a reordering in setupUi.
    QStackedWidget* widget_menu;

    QWidget* page1;
    QVBoxLayout* verticalLayout_3;
    QHBoxLayout* horizontalLayout_4;
    QSpacerItem* horizontalSpacer_3;
    QPushButton* btnState1;

    QWidget* page2;
    QVBoxLayout* verticalLayout_2;
    QWidget* hlayout;
    QHBoxLayout* horizontalLayout;
    QSpacerItem* horizontalSpacer_4;
    // A QLabel despite its prefix, whereas btnState3_fps is a QPushButton: both take setText(),
    // but this one has no clicked() signal.
    QLabel* btnState2_fps;
    QPushButton* btnState2;

    QWidget* page_3;
    QVBoxLayout* verticalLayout_6;
    // Distinct from verticalWidget2 further down; the underscore is the sole difference, and both
    // are QWidget pointers, so the compiler cannot catch a mix-up.
    QWidget* verticalWidget_2;
    QVBoxLayout* verticalLayout_4;
    QHBoxLayout* horizontalLayout_10;
    QPushButton* btnHintRecord;
    // The same red sign and time on the compact page, beside the rate, for a menu kept closed.
    QPushButton* btnState2_record;
    QPushButton* btnState3_fps;
    QPushButton* btnState3;
    QHBoxLayout* horizontalLayout_13;
    QVBoxLayout* verticalLayout_10;
    QLabel* label;
    QWidget* verticalWidget1;
    QVBoxLayout* verticalLayout_14;
    QLabel* label_changeResolution;
    QVBoxLayout* verticalLayout_9;
    BtnHover* btnFHD60;
    BtnHover* btnFHD30;
    BtnHover* btnHD60;
    QLabel* label_7;
    QHBoxLayout* horizontalLayout_5;
    BtnHover* btnMicMute;
    BtnHover* btnMicVoice;
    QSlider* MicVoiceSlider;
    QHBoxLayout* horizontalLayout_18;
    BtnHover* btnMute;
    BtnHover* btnVoice;
    QSlider* VoiceSlider;
    QHBoxLayout* horizontalLayout_6;
    QSpacerItem* horizontalSpacer_5;
    BtnHover* btnRecord;
    QSpacerItem* horizontalSpacer_6;
    QSpacerItem* horizontalSpacer_7;
    BtnHover* btnCapture;
    QSpacerItem* horizontalSpacer_8;
    QHBoxLayout* horizontalLayout_8;
    QSpacerItem* horizontalSpacer_9;
    QWidget* verticalWidget2;
    QVBoxLayout* verticalLayout_11;
    QLabel* label_recorde;
    QSpacerItem* horizontalSpacer_10;
    QSpacerItem* horizontalSpacer_11;
    QWidget* verticalWidget3;
    QVBoxLayout* verticalLayout_12;
    QLabel* label_capture;
    QSpacerItem* horizontalSpacer_12;
    QHBoxLayout* horizontalLayout_12;
    BtnHover* btngalleryopen;
    BtnHover* btnSetting;
    BtnHover* btnExit;
    QLabel* labelVersion;

    QWidget* page_gallery;
    QVBoxLayout* verticalLayout_5;
    QHBoxLayout* horizontalLayout_16;
    QLabel* label_3;
    QLabel* galleryDstPath;
    QPushButton* closegallery;
    QScrollArea* scrollArea;
    QWidget* galleryAreaWidgetContents;
    QVBoxLayout* galleryshowArea;

    QSpacerItem* verticalSpacer_2;
    QWidget* galleryContainer;
    QHBoxLayout* widgetGalleryContainerLayout;

    // Video holder (bottom of the stack) and mask layer (middle).
    QWidget* glHolder;
    QHBoxLayout* glHolderLayout;
    // The order of these declarations does not decide what covers what: among sibling widgets Qt
    // puts the later-created one on top until raise() or lower() changes that.
    QWidget* zwidget;
    QLabel* glMask;

    void setupUi(QMainWindow* MainWindow);
    // Needs the widgets to exist, so it cannot run before setupUi. When repeated after a language
    // change, it replaces text set at run time on any widget it covers.
    void retranslateUi(QMainWindow* MainWindow);
};

namespace Ui {
// Adds no members; the name in this namespace lets a header forward-declare Ui::MainWindow and
// hold a pointer without including the widget headers.
class MainWindow : public Ui_MainWindow {};
} // namespace Ui
