/*
 * Tests a resource dictionary holding plain and deferred entries plus merged dictionaries. A
 * deferred factory runs once on the first lookup, and its result replaces it as a plain entry.
 * Lookup checks the dictionary's own entries first, then the merged ones from last to first. Count
 * and ContainsKey see only the dictionary's own entries. QML reaches the same objects through
 * find, and they stay alive through garbage collection.
 */
#include <Kit/App/ResourceDictionary.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>

using namespace Qt::StringLiterals;
using Korvane::Kit::ResourceDictionary;

class TestResourceDictionary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deferredEntryIsMadeOnceOnFirstLookup()
    {
        ResourceDictionary dictionary;
        int made = 0;
        // The factory receives a dictionary to parent its object to. Here the parent turns out to
        // be the dictionary looked up, so that dictionary owns the object.
        dictionary.AddDeferred(u"shape"_s, [&made](ResourceDictionary &owner) {
            ++made;
            return QVariant::fromValue(new QObject(&owner));
        });
        QCOMPARE(made, 0);
        QVERIFY(dictionary.IsDeferred(u"shape"_s));

        const auto first = dictionary.TryGetResource(u"shape"_s);
        QVERIFY(first);
        QCOMPARE(made, 1);
        // After the first lookup the entry is no longer deferred. Later lookups return the stored
        // object without calling the factory again.
        QVERIFY(!dictionary.IsDeferred(u"shape"_s));
        auto *object = first->value<QObject *>();
        QVERIFY(object);
        QCOMPARE(object->parent(), &dictionary);

        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dictionary.TryGetResource(u"shape"_s)->value<QObject *>(), object);
        }
        QCOMPARE(made, 1);
        // Making the value replaces the entry rather than adding one, so Count stays 1.
        QCOMPARE(dictionary.Count(), 1);
    }

    void lookupOrder()
    {
        auto first = std::make_shared<ResourceDictionary>();
        first->Add(u"a"_s, u"first"_s);
        first->Add(u"b"_s, u"first"_s);
        first->Add(u"c"_s, u"first"_s);
        auto second = std::make_shared<ResourceDictionary>();
        second->Add(u"b"_s, u"second"_s);
        second->Add(u"c"_s, u"second"_s);

        ResourceDictionary dictionary;
        dictionary.Add(u"c"_s, u"own"_s);
        // MergedDictionaries returns an assignable list of shared pointers, so several
        // dictionaries can share one.
        dictionary.MergedDictionaries() = { first, second };

        QCOMPARE(dictionary.TryGetResource(u"a"_s)->toString(), u"first"_s);
        QCOMPARE(dictionary.TryGetResource(u"b"_s)->toString(), u"second"_s); // the last merged wins
        QCOMPARE(dictionary.TryGetResource(u"c"_s)->toString(), u"own"_s); // own entries first
        QVERIFY(!dictionary.TryGetResource(u"missing"_s));
        // "a" is found only through a merged dictionary, so Count stays 1 and ContainsKey reports
        // false.
        QCOMPARE(dictionary.Count(), 1);
        QVERIFY(!dictionary.ContainsKey(u"a"_s));
    }

    void deferredEntryInAMergedDictionaryIsStoredThere()
    {
        auto shared = std::make_shared<ResourceDictionary>();
        int made = 0;
        // The value made on the first lookup through one is stored in shared. two then reads the
        // same 1 without a second call.
        shared->AddDeferred(u"x"_s, [&made](ResourceDictionary &) { return QVariant(++made); });
        ResourceDictionary one;
        ResourceDictionary two;
        one.MergedDictionaries().push_back(shared);
        two.MergedDictionaries().push_back(shared);

        QCOMPARE(one.TryGetResource(u"x"_s)->toInt(), 1);
        QCOMPARE(two.TryGetResource(u"x"_s)->toInt(), 1);
        QCOMPARE(made, 1);
    }

    void qmlFindsTheSameObject()
    {
        ResourceDictionary dictionary;
        dictionary.AddDeferred(u"shape"_s, [](ResourceDictionary &owner) {
            auto *object = new QObject(&owner);
            object->setObjectName(u"made"_s);
            return QVariant::fromValue(object);
        });
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                property QtObject dictionary
                readonly property QtObject first: dictionary.find("shape")
                readonly property QtObject second: dictionary.find("shape")
                readonly property bool missingIsUndefined: dictionary.find("missing") === undefined
            }
        )",
            QUrl());
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({ { u"dictionary"_s, QVariant::fromValue(&dictionary) } }));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *first = root->property("first").value<QObject *>();
        QVERIFY(first);
        QCOMPARE(first->objectName(), u"made"_s);
        QCOMPARE(root->property("second").value<QObject *>(), first);
        // In QML, find on a missing key yields undefined, not null.
        QVERIFY(root->property("missingIsUndefined").toBool());

        // The object stays the dictionary's through a garbage collection.
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The object the dictionary returns is the same live object QML saw, with its name intact.
        QCOMPARE(dictionary.TryGetResource(u"shape"_s)->value<QObject *>(), first);
        QCOMPARE(first->objectName(), u"made"_s);
    }
};

KORVANE_TEST_MAIN(TestResourceDictionary)
#include "tst_resourcedictionary.moc"
