/*
 * Tests the enum helpers and the converted-property cache. EnumInfo names enum values held in
 * variants and looks up descriptions registered per enum type. FuncValueConverter wraps a one-way
 * function. ConvertedPropertyCache hands out one ConvertedProperty per object and property name;
 * each entry runs the property through a converter and follows its notify signal. initTestCase
 * registers the Colour descriptions that descriptionsComeFromTheTypesTable reads, so that function
 * depends on it having run. Describe reports the metatype name and the text of whatever it is
 * given, which shows what type the cache actually read from the object.
 */
#include <Kit/Formats/ConvertedProperty.h>
#include <Kit/Core/EnumInfo.h>
#include <Kit/Formats/ValueConverter.h>

#include <TestMain.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace Fixture {
Q_NAMESPACE

enum class Colour { Red = 1, Green = 2, Blue = 4 };
// The registration gives Colour meta-object names, so NameOf can return Blue. Plain has none and
// is named by its number, as the rows below show.
Q_ENUM_NS(Colour)

enum class Plain { One };

class Palette : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Fixture::Colour colour MEMBER colour NOTIFY colourChanged)
    Q_PROPERTY(int fixed READ Fixed CONSTANT)

public:
    Colour colour = Colour::Red;
    int Fixed() const { return 3; }

Q_SIGNALS:
    void colourChanged();
};
} // namespace Fixture

using Fixture::Colour;

namespace {
// Shows what the converter was given: its type and value.
const auto Describe = std::make_shared<Korvane::Kit::FuncValueConverter>([](const QVariant &value) -> QVariant {
    // An invalid variant becomes none, which is how the entry for a null object is recognised
    // below.
    return value.isValid() ? QString::fromLatin1(value.metaType().name()) + u':' + value.toString() : u"none"_s;
});
} // namespace

class TestEnumInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Red gets a text, Green an entry without text, and Blue nothing at all. These are the
        // three cases DescriptionOf tells apart later.
        Korvane::Kit::EnumInfo::SetDescriptions<Colour>(
            { { Colour::Red, u"Rouge"_s }, { Colour::Green, std::nullopt } });
    }

    void namesOfValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("isEnum");
        QTest::addColumn<QString>("name");

        QTest::newRow("member") << QVariant::fromValue(Colour::Blue) << true << u"Blue"_s;
        // Colour(7) is a value of the type but not one of its members, so its name falls back to
        // the number.
        QTest::newRow("no such member") << QVariant::fromValue(Colour(7)) << true << u"7"_s;
        QTest::newRow("enum without Q_ENUM") << QVariant::fromValue(Fixture::Plain::One) << true << u"0"_s;
        // A plain int is not an enum value and has no name, so an empty QString is expected.
        QTest::newRow("plain number") << QVariant(4) << false << QString();
        QTest::newRow("absent") << QVariant() << false << QString();
    }

    void namesOfValues()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, isEnum);
        QFETCH(QString, name);
        QCOMPARE(Korvane::Kit::EnumInfo::IsEnumValue(value), isEnum);
        QCOMPARE(Korvane::Kit::EnumInfo::NameOf(value), name);
    }

    void descriptionsComeFromTheTypesTable()
    {
        const QMetaType colour = QMetaType::fromType<Colour>();
        QCOMPARE(Korvane::Kit::EnumInfo::DescriptionOf(colour, u"Red"_s), std::optional(u"Rouge"_s));
        QCOMPARE(Korvane::Kit::EnumInfo::DescriptionOf(colour, u"Green"_s), std::nullopt); // text absent
        QCOMPARE(Korvane::Kit::EnumInfo::DescriptionOf(colour, u"Blue"_s), std::nullopt); // none given
        QCOMPARE(Korvane::Kit::EnumInfo::DescriptionOf(colour, u"red"_s), std::nullopt); // exact case
        QCOMPARE(Korvane::Kit::EnumInfo::DescriptionOf(QMetaType::fromType<Fixture::Plain>(), u"One"_s), std::nullopt);
    }

    void funcValueConverterConvertsOneWayOnly()
    {
        Korvane::Kit::FuncValueConverter twice([](const QVariant &value) { return value.toInt() * 2; });
        // The target type, parameter and locale are passed in and ignored by the function: 21
        // doubled gives 42.
        QCOMPARE(twice.Convert(21, QMetaType::fromType<QString>(), u"p"_s, QLocale::c()).toInt(), 42);
        QVERIFY_THROWS_EXCEPTION(Korvane::Kit::NotImplementedError, (void)twice.ConvertBack(42));
    }

    void aConvertedPropertyReadsTheRealTypeAndFollowsIt()
    {
        Korvane::Kit::ConvertedPropertyCache cache(Describe);
        Fixture::Palette palette;
        Korvane::Kit::ConvertedProperty *colour = cache.Get(&palette, u"colour"_s);
        QCOMPARE(colour->Value().toString(), u"Fixture::Colour:Red"_s);
        // The same object and property name give back the very same entry.
        QCOMPARE(cache.Get(&palette, u"colour"_s), colour);

        QSignalSpy changed(colour, &Korvane::Kit::ConvertedProperty::valueChanged);
        palette.setProperty("colour", QVariant::fromValue(Colour::Blue));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(colour->Value().toString(), u"Fixture::Colour:Blue"_s);
        // The entry is expected to signal only when its converted value actually differs, not on
        // every notify.
        Q_EMIT palette.colourChanged(); // no change of value, no signal
        QCOMPARE(changed.count(), 1);

        // A CONSTANT property with no notify signal is still read, and its int comes through as
        // int:3.
        QCOMPARE(cache.Get(&palette, u"fixed"_s)->Value().toString(), u"int:3"_s);
    }

    void aNullObjectGetsTheSharedEmptyEntry()
    {
        Korvane::Kit::ConvertedPropertyCache cache(Describe);
        // A null object gets one shared entry whose input is absent, so Describe returns none. Any
        // property name gives the same entry.
        Korvane::Kit::ConvertedProperty *empty = cache.Get(nullptr, u"colour"_s);
        QCOMPARE(empty->Value().toString(), u"none"_s);
        QCOMPARE(cache.Get(nullptr, u"other"_s), empty);

        Fixture::Palette palette;
        QTest::ignoreMessage(QtWarningMsg, "Fixture::Palette has no property \"missing\" to convert");
        // A name the object lacks warns and falls back to the same shared empty entry.
        QCOMPARE(cache.Get(&palette, u"missing"_s), empty);
    }

    void entriesGoWithTheirObject()
    {
        Korvane::Kit::ConvertedPropertyCache cache(Describe);
        auto palette = std::make_unique<Fixture::Palette>();
        QPointer<Korvane::Kit::ConvertedProperty> entry = cache.Get(palette.get(), u"colour"_s);
        palette.reset();
        // Entries go with their object through a deferred delete, so posted deletions are flushed
        // before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(entry.isNull());
    }
};

KORVANE_TEST_MAIN(TestEnumInfo)
#include "tst_enuminfo.moc"
