/*
 * Tests the value converters. Each data row sends a value, and for the enum converter a parameter,
 * through a converter and checks the boolean or thickness that comes back. Source is a QObject
 * whose Status property notifies on change, so the QML binding test can point a binding at it and
 * watch SetStatus reach the binding's value. init gives every test function a new QQmlEngine set
 * up by ConfigureQmlEngine, and cleanup drops it, so the inline QML documents never share engine
 * state between functions.
 */
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/Formats/Converters.h>
#include <Kit/Theme/Thickness.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using Korvane::Kit::ComparisonConverter;
using Korvane::Kit::EnumToBooleanConverter;
using Korvane::Kit::Thickness;

// Enumerations and an observable source for the converter tests.
class Source : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ GetStatus WRITE SetStatus NOTIFY statusChanged)
    Q_PROPERTY(int plain READ Plain CONSTANT)

public:
    // Status members are numbered 0, 1 and 2 in order. The number rows below rely on this: 1 names
    // Second and 2.0 names Third.
    enum class Status { First, Second, Third };
    Q_ENUM(Status)
    enum class Other { Zero, One };
    // Other reuses the numbers of Status, so One equals Second's 1. A row can then show that a
    // member of another enumeration never matches, even at the same number.
    Q_ENUM(Other)

    [[nodiscard]] Status GetStatus() const { return m_status; }
    // Only a real change emits statusChanged, so the binding test's spy counts changes of status
    // rather than calls.
    void SetStatus(Status status)
    {
        if (m_status != status) {
            m_status = status;
            Q_EMIT statusChanged();
        }
    }
    [[nodiscard]] static int Plain() { return 1; }

Q_SIGNALS:
    void statusChanged();

private:
    Status m_status = Status::First;
};

namespace {

// Keeps the Status metatype in the variant instead of a plain int, which the converter needs in
// order to tell enum values from numbers.
QVariant V(Source::Status status)
{
    return QVariant::fromValue(status);
}

} // namespace

class TestConverters : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;

private Q_SLOTS:
    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        Korvane::Kit::ConfigureQmlEngine(*m_engine);
    }

    void cleanup() { m_engine.reset(); }

    void enumToBoolean_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("parameter");
        QTest::addColumn<bool>("expected");

        using S = Source::Status;
        QTest::newRow("same member") << V(S::Second) << V(S::Second) << true;
        QTest::newRow("other member") << V(S::Second) << V(S::Third) << false;
        QTest::newRow("other enumeration, same number")
            << V(S::Second) << QVariant::fromValue(Source::Other::One) << false;
        // An int parameter is read as the member with that number. 1 is Second, so this row is
        // true; 2 is Third, so the next row is false.
        QTest::newRow("int parameter names the member") << V(S::Second) << QVariant(1) << true;
        QTest::newRow("int parameter, other member") << V(S::Second) << QVariant(2) << false;
        // QML hands numbers over as doubles. 2.0 is taken as member 2, Third, while 1.5 names no
        // member and compares false.
        QTest::newRow("QML number parameter") << V(S::Third) << QVariant(2.0) << true;
        QTest::newRow("fractional number") << V(S::Second) << QVariant(1.5) << false;
        // The member's name as text is not matched against the enum, only its number or the enum
        // value itself.
        QTest::newRow("member name is not a member") << V(S::Second) << QVariant(u"Second"_s) << false;
        // The match works in both directions: a plain 1 as the value against Second as the
        // parameter is also true.
        QTest::newRow("enum parameter for a number") << QVariant(1) << V(S::Second) << true;
        QTest::newRow("plain equal values") << QVariant(u"a"_s) << QVariant(u"a"_s) << true;
        QTest::newRow("plain different values") << QVariant(u"a"_s) << QVariant(u"b"_s) << false;
        // An absent variant and a null variant count as equal to each other. Either one set
        // against a real member is false.
        QTest::newRow("both absent") << QVariant() << QVariant() << true;
        QTest::newRow("null and absent") << QVariant::fromValue(nullptr) << QVariant() << true;
        QTest::newRow("value absent") << QVariant() << V(S::First) << false;
        QTest::newRow("null value") << QVariant::fromValue<QObject *>(nullptr) << V(S::First) << false;
        QTest::newRow("parameter absent") << V(S::First) << QVariant() << false;
    }

    void enumToBoolean()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, parameter);
        QFETCH(bool, expected);
        const EnumToBooleanConverter converter;
        // The converter is asked for a bool, and the result must carry the bool metatype itself,
        // not merely read as true through toBool.
        const QVariant result = converter.Convert(value, QMetaType::fromType<bool>(), parameter);
        QCOMPARE(result.metaType(), QMetaType::fromType<bool>());
        QCOMPARE(result.toBool(), expected);
    }

    void enumToBooleanConvertsBackOnlyTrue()
    {
        const EnumToBooleanConverter converter;
        const QVariant parameter = V(Source::Status::Third);
        // Only true converts back, and then to the parameter itself. False, an absent value and
        // even the int 1 give the do-nothing marker, so nothing is written back for them.
        QCOMPARE(converter.ConvertBack(true, {}, parameter), parameter);
        QVERIFY(Korvane::Kit::IsDoNothing(converter.ConvertBack(false, {}, parameter)));
        QVERIFY(Korvane::Kit::IsDoNothing(converter.ConvertBack(QVariant(), {}, parameter)));
        QVERIFY(Korvane::Kit::IsDoNothing(converter.ConvertBack(1, {}, parameter)));
        // Makes sure the parameter is not itself the marker, which would make the checks above
        // pass for the wrong reason.
        QVERIFY(!Korvane::Kit::IsDoNothing(parameter));
    }

    void enumToBooleanBindingFollowsTheSource()
    {
        QQmlComponent component(m_engine.get());
        // The parameter is bound to wanted, so changing wanted later must reevaluate the value
        // even though the source has not changed.
        component.setData(R"(
            import QtQml
            import Korvane.Kit
            QtObject {
                property QtObject vm: null
                property int wanted: 1
                property EnumToBooleanBinding binding: EnumToBooleanBinding {
                    source: vm; property: "status"; parameter: wanted
                }
                property bool shown: binding.value
            }
        )",
            QUrl(u"qrc:/tst_converters/Binding.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *binding = root->property("binding").value<Korvane::Kit::EnumToBooleanBinding *>();
        QVERIFY(binding);
        QSignalSpy changed(binding, &Korvane::Kit::EnumToBooleanBinding::valueChanged);

        // No source yet: false, and nothing said about it.
        QCOMPARE(root->property("shown").toBool(), false);

        auto source = std::make_unique<Source>();
        // The source is still First, and with wanted at 1 only Second matches, so shown stays
        // false.
        root->setProperty("vm", QVariant::fromValue<QObject *>(source.get()));
        QCOMPARE(root->property("shown").toBool(), false);
        source->SetStatus(Source::Status::Second);
        QCOMPARE(root->property("shown").toBool(), true);
        source->SetStatus(Source::Status::Third);
        QCOMPARE(root->property("shown").toBool(), false);
        // Two signals: one going to true at Second and one going back at Third. Assigning a source
        // whose status is First kept the value false and emitted nothing.
        QCOMPARE(changed.size(), 2);

        // wanted 2 now names Third, the status already in place, so shown turns true with no
        // change on the source.
        root->setProperty("wanted", 2);
        QCOMPARE(root->property("shown").toBool(), true);

        // The source goes away: false again.
        source.reset();
        QCOMPARE(root->property("shown").toBool(), false);
        // The binding is expected to drop a destroyed source: Source() reads null and the value is
        // false.
        QCOMPARE(binding->Source(), nullptr);

        // A property the source does not have is a mistake worth a warning.
        Source other;
        // ignoreMessage has to be registered before the warning is printed, and the test fails if
        // the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Source has no property \"nothing\""_s));
        binding->SetPropertyName(u"nothing"_s);
        binding->SetSource(&other);
        QCOMPARE(binding->Value(), false);
    }

    void comparisonConverter_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("set");
        QObject object;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("text") << QVariant(u"a"_s) << true;
        // A blank string still counts as set; only an empty or null string does not.
        QTest::newRow("blank text") << QVariant(u" "_s) << true;
        QTest::newRow("empty text") << QVariant(u""_s) << false;
        QTest::newRow("null text") << QVariant(QString()) << false;
        QTest::newRow("zero") << QVariant(0) << false;
        QTest::newRow("zero double") << QVariant(0.0) << false;
        QTest::newRow("number") << QVariant(20) << true;
        QTest::newRow("negative") << QVariant(-1) << true;
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("null") << QVariant::fromValue(nullptr) << false;
        QTest::newRow("null object") << QVariant::fromValue<QObject *>(nullptr) << false;
        QTest::newRow("object") << QVariant::fromValue(&object) << true;
        QTest::newRow("empty list") << QVariant(QStringList()) << false;
        QTest::newRow("list") << QVariant(QStringList{u"a"_s}) << true;
        // A default Thickness counts as unset, and a Thickness with any side nonzero counts as
        // set.
        QTest::newRow("default thickness") << QVariant::fromValue(Thickness()) << false;
        QTest::newRow("thickness") << QVariant::fromValue(Thickness(0, 0, 20, 0)) << true;
        // An enumeration counts as unset at its member numbered 0, just as a plain zero does.
        QTest::newRow("enumeration's first member") << V(Source::Status::First) << false;
        QTest::newRow("enumeration member") << V(Source::Status::Second) << true;
    }

    void comparisonConverter()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, set);
        const Thickness margin(0, 0, 20, 0);
        // trueValue is the 20 px right margin and falseValue the default Thickness. Each row
        // checks IsSet, then checks that Convert picks the matching value: the text row gets (0,
        // 0, 20, 0) and the zero row an empty Thickness.
        const ComparisonConverter converter(QVariant::fromValue(margin), QVariant::fromValue(Thickness()));
        QCOMPARE(ComparisonConverter::IsSet(value), set);
        QCOMPARE(converter.Convert(value).value<Thickness>(), set ? margin : Thickness());
    }

    void comparisonConverterInQmlKeepsItsResults()
    {
        QQmlComponent component(m_engine.get());
        // flag is the argument of convert in the margin binding, so changing flag reruns the call.
        component.setData(R"(
            import QtQml
            import Korvane.Kit
            QtObject {
                property bool flag: true
                property ComparisonConverter converter: ComparisonConverter { trueValue: 20; falseValue: 0 }
                property real margin: converter.convert(flag)
            }
        )",
            QUrl(u"qrc:/tst_converters/Comparison.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("margin").toReal(), 20.0);
        root->setProperty("flag", false);
        QCOMPARE(root->property("margin").toReal(), 0.0);

        auto *converter = root->property("converter").value<ComparisonConverter *>();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"trueValue is fixed"_s));
        // Writing trueValue after it has been given is expected to warn and leave 20 in place.
        converter->setProperty("trueValue", 5);
        QCOMPARE(converter->TrueValue().toInt(), 20);
        // ConvertBack is one-way only and throws. std::ignore takes the result the call would
        // otherwise have to be used for.
        QVERIFY_THROWS_EXCEPTION(Korvane::Kit::NotImplementedError, std::ignore = converter->ConvertBack(20));
    }
};

KORVANE_TEST_MAIN(TestConverters)
#include "tst_converters.moc"
