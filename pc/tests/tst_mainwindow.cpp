// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as built: widget tree, texts, initial states, baud rates,
// port list and plot configuration.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <qcustomplot.h>

#include "layerwidget.h"
#include "mainwindow.h"
#include "portlist.h"
#include "core/serialportex.h"
#include "windowtest.h"

#include <memory>

namespace {

// The tests build a MainWindow, usually without showing it, and compare its members and its named
// child widgets with fixed values. Each _data method fills a table for the test of the same name,
// and Qt Test runs that test once per row, so each row gets its own window. Before each run init()
// routes the port names to the list below and clears PALVITRA_PORTS, which keeps the port box
// independent of the machine; cleanup() undoes both. Port names and the variable have to be in
// place before a window is constructed, because the box is read straight after construction.
QStringList fakePorts;
// Reads the list at the time of the call, so portList() can still swap in its own names after
// init() has installed this function.
QStringList fakePortSource() { return fakePorts; }

QMargins margins(QLayout *layout) { return layout->contentsMargins(); }

// The form's widgets and layouts by object name, as the tree names them.
struct Form
{
    // Not owned: it points at a window on the test's stack, which has to outlive the Form.
    QWidget *w;
    // Serves layouts as well as widgets, since the caller picks T; with no T given it looks for a
    // plain QWidget.
    template <typename T = QWidget>
    T *get(const char *name) const
    {
        return child<T>(w, name);
    }
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, except init(), cleanup()
// and the _data methods, which it calls around them.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and again before each data row, so no row sees the ports or the
    // environment of the one before.
    void init()
    {
        fakePorts = QStringList{QStringLiteral("COM3"), QStringLiteral("COM1")};
        setPortNameSource(fakePortSource);
        // A value inherited from the shell would otherwise add its names to the port box.
        qunsetenv("PALVITRA_PORTS");
    }
    // Runs after a failed row too, so a variable set by portList() cannot leak into the next one.
    void cleanup()
    {
        setPortNameSource(nullptr);
        qunsetenv("PALVITRA_PORTS");
    }

    void widgetTree_data();
    void widgetTree();
    void sizesPoliciesAndLayouts();
    void texts_data();
    void texts();
    void initialStates();
    void baudRates();
    void portList_data();
    void portList();
    void checksumOption();
    void plotConfiguration();
};

// Each row gives a widget, its exact class and its direct parent. Read together the rows form a
// chain, for example plainTextEdit in widgetLeft in splitter in widgetMain in MainWindow.
void TestMainWindow::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    const char *rows[][3] = {
        {"widgetMain", "QWidget", "MainWindow"},
        {"splitter", "QSplitter", "widgetMain"},
        {"widgetLeft", "QWidget", "splitter"},
        {"plainTextEdit", "QPlainTextEdit", "widgetLeft"},
        {"widgetRight", "QWidget", "splitter"},
        {"widgetPlotContainer", "QWidget", "widgetRight"},
        {"widgetPlot", "QCustomPlot", "widgetPlotContainer"},
        {"widgetRightChannels", "QWidget", "widgetRight"},
        {"checkBoxUseCheckSum", "QCheckBox", "widgetMain"},
        {"labelTime", "QLabel", "widgetMain"},
        {"comboBoxPort", "QComboBox", "widgetMain"},
        {"comboBoxPortBaudRate", "QComboBox", "widgetMain"},
        {"pushButtonStart", "QPushButton", "widgetMain"},
        {"pushButtonStop", "QPushButton", "widgetMain"},
        {"pushButtonSave", "QPushButton", "widgetMain"},
        {"pushButtonFull", "QPushButton", "widgetMain"},
        {"pushButtonLoad", "QPushButton", "widgetMain"},
        {"pushButtonLoad2", "QPushButton", "widgetMain"},
        {"pushButtonReset", "QPushButton", "widgetMain"},
        {"checkBoxMesure", "QCheckBox", "widgetMain"},
        {"checkBoxTime", "QCheckBox", "widgetMain"},
        {"checkBoxSelectAll", "QCheckBox", "widgetMain"},
        {"labelStatus", "QLabel", "widgetMain"},
    };
    // The widget's name doubles as the row's tag, so a failure names the widget. The C strings
    // arrive as QString, which is the type the columns declare.
    for (const auto &r : rows)
        QTest::newRow(r[0]) << r[0] << r[1] << r[2];
}

// findChild() searches the whole tree and also accepts subclasses, so finding the name proves
// little. The class name from the meta-object and the parent's name pin down the exact type and
// place.
void TestMainWindow::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    MainWindow w;
    QWidget *widget = w.findChild<QWidget *>(name);
    // A failed check returns from the test, so the lines below can use the pointer without testing
    // it again.
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QVERIFY(widget->parentWidget());
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
}

// The window is not shown here, so these are the values left by construction, before any window
// system can change them.
void TestMainWindow::sizesPoliciesAndLayouts()
{
    MainWindow w;
    const Form ui{&w};
    QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w.size(), QSize(1212, 746));
    QCOMPARE(w.centralWidget(), ui.get<QWidget>("widgetMain"));
    // menuWidget() only reports, while menuBar() would create an empty menu bar and so alter the
    // window being examined.
    QVERIFY(!w.menuWidget());

    QCOMPARE(ui.get<QSplitter>("splitter")->orientation(), Qt::Horizontal);
    QCOMPARE(ui.get<QSplitter>("splitter")->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(ui.get<QSplitter>("splitter")->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // Splitter indexes follow the order in which the panes are laid out: the text pane comes
    // first, then the plot side.
    QCOMPARE(ui.get<QSplitter>("splitter")->widget(0), ui.get<QWidget>("widgetLeft"));
    QCOMPARE(ui.get<QSplitter>("splitter")->widget(1), ui.get<QWidget>("widgetRight"));

    QCOMPARE(ui.get<QPlainTextEdit>("plainTextEdit")->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(ui.get<QPlainTextEdit>("plainTextEdit")->font().family(), QStringLiteral("Arial"));
    QCOMPARE(ui.get<QPlainTextEdit>("plainTextEdit")->font().pointSize(), 7);

    QCOMPARE(ui.get<QWidget>("widgetRight")->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(ui.get<QWidget>("widgetRight")->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(ui.get<QWidget>("widgetRight")->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(ui.get<QWidget>("widgetPlotContainer")->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(ui.get<QWidget>("widgetPlotContainer")->styleSheet(), QStringLiteral("background-color: rgb(109, 109, 109);"));
    QCOMPARE(ui.get<QWidget>("widgetRightChannels")->minimumSize(), QSize(40, 0));

    QCOMPARE(margins(ui.get<QVBoxLayout>("verticalLayout_3")), QMargins(5, 5, 5, 5));
    QCOMPARE(ui.get<QHBoxLayout>("horizontalLayout_2")->spacing(), 6);
    QCOMPARE(margins(ui.get<QHBoxLayout>("horizontalLayout_2")), QMargins(0, 0, 0, 0));
    QCOMPARE(margins(ui.get<QHBoxLayout>("horizontalLayout")), QMargins(0, 0, 0, 0));
    QCOMPARE(ui.get<QVBoxLayout>("verticalLayout")->spacing(), 1);
    QCOMPARE(margins(ui.get<QVBoxLayout>("verticalLayout")), QMargins(1, 1, 1, 1));
    QCOMPARE(ui.get<QVBoxLayout>("verticalLayout_7")->spacing(), 0);
    // The channel column has no entries yet; initialStates() likewise expects channelBoxes to be
    // empty.
    QCOMPARE(ui.get<QVBoxLayout>("verticalChannels")->count(), 0);
    QCOMPARE(ui.get<QHBoxLayout>("horizontalLayoutBottom")->spacing(), 10);
    // Only the top and bottom margins are held to 5; the left and right ones are left open.
    QCOMPARE(margins(ui.get<QHBoxLayout>("horizontalLayoutBottom")).top(), 5);
    QCOMPARE(margins(ui.get<QHBoxLayout>("horizontalLayoutBottom")).bottom(), 5);

    // Bottom row, left to right, with its three spacers.
    QHBoxLayout *row = ui.get<QHBoxLayout>("horizontalLayoutBottom");
    // The 17 items are 14 widgets and 3 spacers. The spacers sit at 0, 14 and 16, the widgets from
    // checkBoxUseCheckSum to checkBoxTime fill 1 to 13, and checkBoxSelectAll is at 15. Adding a
    // widget shifts the indexes after it.
    QCOMPARE(row->count(), 17);
    // spacerItem() gives null for an item that holds a widget, so this has to pass before the size
    // hint is read.
    QVERIFY(row->itemAt(0)->spacerItem());
    QCOMPARE(row->itemAt(0)->spacerItem()->sizeHint(), QSize(40, 20));
    QCOMPARE(row->itemAt(1)->widget(), ui.get<QCheckBox>("checkBoxUseCheckSum"));
    QCOMPARE(row->itemAt(13)->widget(), ui.get<QCheckBox>("checkBoxTime"));
    QCOMPARE(row->itemAt(14)->spacerItem()->sizeHint(), QSize(70, 20));
    QCOMPARE(row->itemAt(15)->widget(), ui.get<QCheckBox>("checkBoxSelectAll"));
    QCOMPARE(row->itemAt(16)->spacerItem()->sizeHint(), QSize(10, 20));
    // Fixed keeps this last gap at 10 pixels however wide the row grows.
    QCOMPARE(row->itemAt(16)->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    // The clock and the port box: at least their designed widths, and
    // never narrower than their text in the font they are drawn in.
    QLabel *clock = ui.get<QLabel>("labelTime");
    QVERIFY(clock->minimumWidth() >= 60);
    QVERIFY(clock->minimumWidth() >= clock->sizeHint().width());
    // Only the width has a lower bound; the height stays free to follow the font.
    QCOMPARE(clock->minimumHeight(), 0);
    QCOMPARE(clock->frameShape(), QFrame::Panel);
    QCOMPARE(clock->frameShadow(), QFrame::Sunken);
    QComboBox *ports = ui.get<QComboBox>("comboBoxPort");
    QVERIFY(ports->minimumWidth() >= 80);
    QVERIFY(ports->minimumWidth() >= ports->minimumSizeHint().width());
    QCOMPARE(ports->minimumHeight(), 0);
    // The baud box as the port box: at least 80, and wide enough for its
    // longest rate in its font.
    QComboBox *rates = ui.get<QComboBox>("comboBoxPortBaudRate");
    QVERIFY(rates->minimumWidth() >= 80);
    // Measured with the box's own font metrics, so the check holds for whatever font the platform
    // picks. 2000000 is one of the two seven-digit rates in the list, and the others are shorter.
    QVERIFY(rates->minimumWidth() >= rates->fontMetrics().horizontalAdvance(QStringLiteral("2000000")));
    QCOMPARE(rates->minimumHeight(), 0);
    // 16777215 is Qt's QWIDGETSIZE_MAX, meaning no limit: these four buttons are capped at 60
    // pixels wide and left free in height.
    for (QPushButton *b : {ui.get<QPushButton>("pushButtonStart"), ui.get<QPushButton>("pushButtonStop"), ui.get<QPushButton>("pushButtonSave"), ui.get<QPushButton>("pushButtonReset")})
        QCOMPARE(b->maximumSize(), QSize(60, 16777215));
    // The buttons with the longer captions have no limit in either direction.
    for (QPushButton *b : {ui.get<QPushButton>("pushButtonFull"), ui.get<QPushButton>("pushButtonLoad"), ui.get<QPushButton>("pushButtonLoad2")})
        QCOMPARE(b->maximumSize(), QSize(16777215, 16777215));

    QCOMPARE(ui.get<QLabel>("labelStatus")->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(ui.get<QLabel>("labelStatus")->sizePolicy().verticalStretch(), 22);
    QCOMPARE(ui.get<QLabel>("labelStatus")->minimumSize(), QSize(0, 22));
    QCOMPARE(ui.get<QLabel>("labelStatus")->frameShape(), QFrame::Panel);
    QCOMPARE(ui.get<QVBoxLayout>("verticalLayout_3")->itemAt(2)->widget(), ui.get<QLabel>("labelStatus"));
}

// The captions are UTF-8 literals, so they go through fromUtf8() and the source has to stay saved
// as UTF-8. The names must match the object names exactly, including the spelling of
// checkBoxMesure.
void TestMainWindow::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const char *rows[][2] = {
        {"checkBoxUseCheckSum", "校验数据"},
        {"labelTime", "00:00:00"},
        {"pushButtonStart", "开始"},
        {"pushButtonStop", "停止"},
        {"pushButtonSave", "保存"},
        {"pushButtonFull", "适应窗口"},
        {"pushButtonLoad", "读取数据"},
        {"pushButtonLoad2", "读取数据(叠加)"},
        {"pushButtonReset", "清除"},
        {"checkBoxMesure", "测量模式"},
        {"checkBoxTime", "时间戳"},
        {"checkBoxSelectAll", "全选"},
        {"labelStatus", ""},
    };
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
}

// Labels, buttons and check boxes share no class with a text() method, but each has a "text"
// property, so one generic lookup reads them all.
void TestMainWindow::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    MainWindow w;
    QObject *o = w.findChild<QObject *>(name);
    QVERIFY(o);
    QCOMPARE(o->property("text").toString(), text);
}

// The state with nothing running and nothing stored. Of the seven buttons only Stop and Save are
// disabled.
void TestMainWindow::initialStates()
{
    MainWindow w;
    const Form ui{&w};
    QCOMPARE(w.windowTitle(), QStringLiteral("Palvitra1.3"));
    QCOMPARE(w.styleSheet(), QStringLiteral("QMessageBox > QLabel {margin-top:10px;margin-bottom:10px;}"));
    QVERIFY(ui.get<QComboBox>("comboBoxPort")->isEnabled());
    QVERIFY(!ui.get<QComboBox>("comboBoxPort")->isEditable());
    QVERIFY(ui.get<QComboBox>("comboBoxPortBaudRate")->isEnabled());
    // Editable, so a rate that is not in the list can be typed; the port box above takes only
    // listed names.
    QVERIFY(ui.get<QComboBox>("comboBoxPortBaudRate")->isEditable());
    QVERIFY(ui.get<QPushButton>("pushButtonStart")->isEnabled());
    QVERIFY(!ui.get<QPushButton>("pushButtonStop")->isEnabled());
    QVERIFY(!ui.get<QPushButton>("pushButtonSave")->isEnabled());
    for (QPushButton *b : {ui.get<QPushButton>("pushButtonFull"), ui.get<QPushButton>("pushButtonLoad"), ui.get<QPushButton>("pushButtonLoad2"), ui.get<QPushButton>("pushButtonReset")})
        QVERIFY(b->isEnabled());
    QVERIFY(ui.get<QCheckBox>("checkBoxUseCheckSum")->isChecked());
    QVERIFY(!ui.get<QCheckBox>("checkBoxTime")->isChecked());
    QVERIFY(!ui.get<QCheckBox>("checkBoxMesure")->isChecked());
    QVERIFY(ui.get<QCheckBox>("checkBoxSelectAll")->isChecked());
    QVERIFY(ui.get<QPlainTextEdit>("plainTextEdit")->toPlainText().isEmpty());
    // Either form is accepted: no overlay yet, or one that exists but is hidden.
    QVERIFY(!w.layerWidget || w.layerWidget->isHidden());

    QVERIFY(!w.elapsedTimer);
    QCOMPARE(w.startTick, 0u);
    QVERIFY(!w.serialThread);
    // Null is stricter than empty: it tells that no name has been assigned, not even an empty one.
    QVERIFY(w.portName.isNull());
    QCOMPARE(w.frameCount, 0);
    QCOMPARE(w.channelCount, 0);
    QCOMPARE(w.loadCount, 0);
    QVERIFY(!w.showTimeStamp);
    QVERIFY(!w.loadingWidget);
    QVERIFY(w.logText.isEmpty() && w.frameLines.isEmpty() && w.recentLines.isEmpty());
    QVERIFY(w.channelWindow.isEmpty() && w.channelSeries.isEmpty() && w.channelBoxes.isEmpty());
}

void TestMainWindow::baudRates()
{
    MainWindow w;
    QComboBox *box = Form{&w}.get<QComboBox>("comboBoxPortBaudRate");
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // The extra parentheses keep the commas of the list from being taken as separate macro
    // arguments.
    QCOMPARE(items, (QStringList{"2000000", "1500000", "921600", "500000", "460800", "230400",
                                 "115200", "57600", "19200", "9600", "4800", "1200"}));
    // Counted from 0, 115200 is entry 6. The text is compared as well, because the text of an
    // editable box can differ from its current item.
    QCOMPARE(box->currentIndex(), 6);
    QCOMPARE(box->currentText(), QStringLiteral("115200"));
}

// The rows fix these rules: system ports are sorted by their number, names from the variable
// follow in the order given, and the second entry becomes current. With fewer than two entries
// nothing is current.
void TestMainWindow::portList_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("extra"); // PALVITRA_PORTS; null = unset
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("current");

    QTest::newRow("none") << QStringList{} << QString() << QStringList{} << QString();
    QTest::newRow("one port: index 1 does not exist")
        << QStringList{"COM1"} << QString() << QStringList{"COM1"} << QString();
    // Sorted as text, COM10 would come before COM4. By number the order is 1, 4, 10, which makes
    // COM4 the second entry.
    QTest::newRow("numeric order")
        << QStringList{"COM10", "COM1", "COM4"} << QString()
        << QStringList{"COM1", "COM4", "COM10"} << QStringLiteral("COM4");
    QTest::newRow("already sorted")
        << QStringList{"COM1", "COM3"} << QString() << QStringList{"COM1", "COM3"} << QStringLiteral("COM3");
    // ttyS0x has a digit but does not end in one, so it counts as 0 and goes ahead of COM2, which
    // then becomes current.
    QTest::newRow("names without a number sort as 0")
        << QStringList{"COM7", "ttyS0x", "COM2"} << QString()
        << QStringList{"ttyS0x", "COM2", "COM7"} << QStringLiteral("COM2");
    // Splitting the variable at commas gives four pieces. Two are blank and dropped, and the other
    // two lose their surrounding spaces.
    QTest::newRow("virtual ports follow the sorted system ports")
        << QStringList{"COM9", "COM2"} << QStringLiteral(" /dev/pts/7 , ,,/tmp/ttyV0")
        << QStringList{"COM2", "COM9", "/dev/pts/7", "/tmp/ttyV0"} << QStringLiteral("COM9");
    QTest::newRow("a virtual port alone is not current")
        << QStringList{} << QStringLiteral("/dev/pts/3")
        << QStringList{"/dev/pts/3"} << QString();
    // The variable is set here but holds only blanks and a comma, a different case from the null
    // rows, where it stays unset.
    QTest::newRow("empty variable adds nothing")
        << QStringList{"COM5", "COM1"} << QStringLiteral(" , ")
        << QStringList{"COM1", "COM5"} << QStringLiteral("COM5");
}

void TestMainWindow::portList()
{
    QFETCH(QStringList, system);
    QFETCH(QString, extra);
    QFETCH(QStringList, offered);
    QFETCH(QString, current);
    // Must come before the calls below, since both sortedPortNames() and the window take their
    // names from this list.
    fakePorts = system;
    if (!extra.isNull())
        qputenv("PALVITRA_PORTS", extra.toUtf8());
    // The sorted list is checked on its own first, so a failure here points at the list and a
    // later one at the way the window fills its box.
    QCOMPARE(sortedPortNames(), offered);

    MainWindow w;
    QComboBox *box = Form{&w}.get<QComboBox>("comboBoxPort");
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, offered);
    QCOMPARE(box->currentText(), current);
    // A combo box selects its first item by itself when it is filled, so -1 for a single port is
    // something the window has to bring about.
    QCOMPARE(box->currentIndex(), offered.size() >= 2 ? 1 : -1);
}

// useCheckSum lives outside the window, so this follows it through construction and through each
// change of the box.
void TestMainWindow::checksumOption()
{
    // Starting from false makes the next check mean something: only constructing the window can
    // have turned it on.
    useCheckSum = false;
    MainWindow w;
    QVERIFY(useCheckSum.load());
    Form{&w}.get<QCheckBox>("checkBoxUseCheckSum")->setChecked(false);
    QVERIFY(!useCheckSum.load());
    Form{&w}.get<QCheckBox>("checkBoxUseCheckSum")->setChecked(true);
    QVERIFY(useCheckSum.load());
    // Calls the slot directly with the middle state: only a full check switches the option on, so
    // partly checked counts as off.
    w.on_checkBoxUseCheckSum_stateChanged(Qt::PartiallyChecked);
    QVERIFY(!useCheckSum.load());
    Form{&w}.get<QCheckBox>("checkBoxUseCheckSum")->setChecked(true);
}

void TestMainWindow::plotConfiguration()
{
    MainWindow w;
    QCustomPlot *plot = Form{&w}.get<QCustomPlot>("widgetPlot");
    // In QCustomPlot's interaction flags 0x13 is range drag (0x01), range zoom (0x02) and axis
    // selection (0x10).
    QCOMPARE(int(plot->interactions()), 0x13);
    QVERIFY(!plot->legend->visible());
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis}) {
        QCOMPARE(axis->upperEnding().style(), QCPLineEnding::esSpikeArrow);
        QCOMPARE(axis->upperEnding().width(), 8.0);
        QCOMPARE(axis->upperEnding().length(), 10.0);
        QCOMPARE(axis->upperEnding().inverted(), false);
        QCOMPARE(axis->lowerEnding().style(), QCPLineEnding::esNone);
    }
    // Compared with a newly made axis rectangle rather than with a number, so the expected factor
    // is the library's own default.
    QCOMPARE(w.zoomFactorH, QCPAxisRect(plot).rangeZoomFactor(Qt::Horizontal));
    QCOMPARE(w.zoomFactorV, QCPAxisRect(plot).rangeZoomFactor(Qt::Vertical));
    // No graph exists until there is data to draw.
    QCOMPARE(plot->graphCount(), 0);
}

// QTEST_MAIN creates the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
