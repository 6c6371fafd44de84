/*
 * Tests EnumConverter turning enumeration values into description text: Convert and toDescription
 * on assorted variants, descriptions set through EnumInfo for a fixture enumeration,
 * DownloadStatus describing each member by its own name, ConvertBack throwing, and a QML binding
 * through propertyDescription that follows a view model's Status as the mock service changes it.
 */
#include <Converters/EnumConverter.h>
#include <Services/MockDownloadService.h>
#include <ViewModels/MainViewViewModel.h>

#include <Kit/Formats/ConvertedProperty.h>
#include <Kit/Core/EnumInfo.h>
#include <ManualTimer.h>
#include <Kit/App/QmlEngineSetup.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>

using namespace Qt::StringLiterals;
using Korvane::Client::Converters::EnumConverter;
using Korvane::Client::Services::DownloadStatus;

namespace Fixture {
// Q_NAMESPACE with Q_ENUM_NS registers Shape's members with the meta-object system so their names
// can be looked up.
Q_NAMESPACE
enum class Shape { Circle, Square, Triangle };
Q_ENUM_NS(Shape)
} // namespace Fixture

class TestEnumConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        using enum Fixture::Shape;
        // Circle gets the text Round, Square an explicitly absent description, Triangle none at
        // all; the rows show that both of the last two fall back to the member name.
        Korvane::Kit::EnumInfo::SetDescriptions<Fixture::Shape>({ { Circle, u"Round"_s }, { Square, std::nullopt } });
    }

    void toDescription_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");

        // Variants that hold no enumeration value, including a plain number and matching text,
        // convert to empty text.
        QTest::newRow("absent") << QVariant() << u""_s;
        QTest::newRow("plain number") << QVariant(2) << u""_s;
        QTest::newRow("text") << QVariant(u"Paused"_s) << u""_s;
        QTest::newRow("NotStarted") << QVariant::fromValue(DownloadStatus::NotStarted) << u"NotStarted"_s;
        QTest::newRow("Downloading") << QVariant::fromValue(DownloadStatus::Downloading) << u"Downloading"_s;
        QTest::newRow("Paused") << QVariant::fromValue(DownloadStatus::Paused) << u"Paused"_s;
        QTest::newRow("Completed") << QVariant::fromValue(DownloadStatus::Completed) << u"Completed"_s;
        // A value that names no member converts to its number.
        QTest::newRow("no such member") << QVariant::fromValue(DownloadStatus(7)) << u"7"_s;
        QTest::newRow("described member") << QVariant::fromValue(Fixture::Shape::Circle) << u"Round"_s;
        QTest::newRow("description text absent") << QVariant::fromValue(Fixture::Shape::Square) << u"Square"_s;
        QTest::newRow("member without description") << QVariant::fromValue(Fixture::Shape::Triangle) << u"Triangle"_s;
    }

    void toDescription()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        // Converted to QString with parameter 5 and the C locale; the result must match the
        // invokable toDescription.
        const QVariant result = EnumConverter::ToDescription->Convert(value, QMetaType::fromType<QString>(), 5, QLocale::c());
        QCOMPARE(result.toString(), text);
        QCOMPARE(EnumConverter::toDescription(value), text);
    }

    void downloadStatusCarriesItsDescriptions()
    {
        const QMetaType type = QMetaType::fromType<DownloadStatus>();
        for (const QString &name : {u"NotStarted"_s, u"Downloading"_s, u"Paused"_s, u"Completed"_s}) {
            // Each DownloadStatus member's description is its own name.
            QCOMPARE(Korvane::Kit::EnumInfo::DescriptionOf(type, name), std::optional(name));
        }
    }

    void convertingBackIsNotSupported()
    {
        QVERIFY_THROWS_EXCEPTION(
            Korvane::Kit::NotImplementedError, (void)EnumConverter::ToDescription->ConvertBack(u"Paused"_s));
    }

    void aQmlBindingFollowsAnEnumPropertyAndStaysSilentWithoutItsObject()
    {
        Korvane::Kit::ManualClock clock;
        auto service = std::make_shared<Korvane::Client::Services::MockDownloadService>();
        Korvane::Client::ViewModels::MainViewViewModel viewModel(service);

        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Korvane.Client\n"
                          "QtObject { property MainViewViewModel vm: null\n"
                          "  property string status: EnumConverter.propertyDescription(vm, \"Status\").value\n"
                          "  property string asNumber: vm ? EnumConverter.toDescription(vm.Status) : \"none\" }",
                          QUrl(u"qrc:/TestEnumBinding.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("status").toString(), u""_s);

        QVERIFY(root->setProperty("vm", QVariant::fromValue(&viewModel)));
        QCOMPARE(root->property("status").toString(), u"NotStarted"_s);
        // Each change the mock service makes reaches the binding through the view model's Status.
        service->Start();
        QCOMPARE(root->property("status").toString(), u"Downloading"_s);
        service->Pause();
        QCOMPARE(root->property("status").toString(), u"Paused"_s);
        // QML itself hands the property over as a plain number, which is not an enumeration value.
        QCOMPARE(root->property("asNumber").toString(), u""_s);

        QVERIFY(root->setProperty("vm", QVariant::fromValue<Korvane::Client::ViewModels::MainViewViewModel *>(nullptr)));
        // Clearing vm brings the binding back to empty text.
        QCOMPARE(root->property("status").toString(), u""_s);
    }
};

KORVANE_TEST_MAIN(TestEnumConverter)
#include "tst_enumconverter.moc"
