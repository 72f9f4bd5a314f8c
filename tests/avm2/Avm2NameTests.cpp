#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2Multiname.h"
#include "avm2/values/Avm2QName.h"
#include "base/Dictionary.h"

namespace Veltrane::Avm2 {
namespace {

AbcNamespace Ns(AbcNamespaceKind kind, const char16_t* uri) { return AbcNamespace(kind, std::u16string(uri)); }

TEST(Avm2NameTest, HashConstants) {
    EXPECT_EQ(AbcNamespace::Public().Hash(), 0x811C91ADu);
    EXPECT_EQ(AbcNamespace().Hash(), 0x811C91ADu);
    EXPECT_EQ(Ns(AbcNamespaceKind::Package, u"").Hash(), 0x811C91ADu);
    // An unset namespace contributes 0x811C91AD x 397 to a QName's hash.
    const Avm2QName unset(AbcNamespace(), u"x");
    const std::uint32_t name = Fnv1a32(u"x", 1);
    EXPECT_EQ(static_cast<std::uint32_t>(unset.GetHashCode()), name ^ 961407305u);
    EXPECT_EQ(unset, Avm2QName(u"x"));
    EXPECT_EQ(unset.GetHashCode(), Avm2QName(u"x").GetHashCode());
}

TEST(Avm2NameTest, PackageAndNamespaceKindsAreOne) {
    const AbcNamespace package = Ns(AbcNamespaceKind::Package, u"flash.display");
    const AbcNamespace plain = Ns(AbcNamespaceKind::Namespace, u"flash.display");
    const AbcNamespace internal = Ns(AbcNamespaceKind::PackageInternal, u"flash.display");
    EXPECT_TRUE(AbcNamespace::Equals(package, plain));
    EXPECT_EQ(package.Hash(), plain.Hash());
    EXPECT_FALSE(AbcNamespace::Equals(package, internal));
    EXPECT_EQ(package.UriPointer(), internal.UriPointer());
}

TEST(Avm2NameTest, PrivateNamespacesAreDistinctButCopiesEqual) {
    const AbcNamespace first = Ns(AbcNamespaceKind::Private, u"p");
    const AbcNamespace second = Ns(AbcNamespaceKind::Private, u"p");
    EXPECT_FALSE(AbcNamespace::Equals(first, second));
    const AbcNamespace copy = first;
    EXPECT_TRUE(AbcNamespace::Equals(first, copy));
    EXPECT_EQ(first.Hash(), static_cast<std::uint32_t>(first.PrivateId()) ^ 1985u);
    EXPECT_NE(first.PrivateId(), 0);
    EXPECT_FALSE(AbcNamespace::Equals(first, Ns(AbcNamespaceKind::Namespace, u"p")));
}

TEST(Avm2NameTest, MultinamePrintedForms) {
    EXPECT_EQ(Avm2Multiname::FromName(std::nullopt).ToString(), u"*");
    EXPECT_EQ(Avm2Multiname(AbcNamespace::Public(), u"x", true).ToString(), u"@x");
    EXPECT_EQ(Avm2Multiname(Ns(AbcNamespaceKind::Package, u"a.b"), u"x", false).ToString(), u"a.b::x");
    EXPECT_EQ(Avm2Multiname(Ns(AbcNamespaceKind::Private, u""), u"x", false).ToString(), u"::x");
    const Avm2Multiname::NamespaceSet two{AbcNamespace::Public(), Ns(AbcNamespaceKind::Package, u"q")};
    EXPECT_EQ(Avm2Multiname::FromNamespaceSet(&two, u"x", false).ToString(), u"{2 namespaces}::x");
    EXPECT_EQ(Avm2Multiname::FromNamespaceSet(nullptr, u"x", false).ToString(), u"{0 namespaces}::x");
}

TEST(Avm2NameTest, MultinameEqualityAndHashes) {
    const AbcNamespace ns = Ns(AbcNamespaceKind::Package, u"a");
    const Avm2Multiname plain(ns, u"x", false);
    const Avm2Multiname runtime = Avm2Multiname::RuntimeQualified(ns, u"x", false);
    EXPECT_EQ(plain, runtime);
    EXPECT_EQ(plain.GetHashCode(), runtime.GetHashCode());
    EXPECT_NE(Avm2Multiname::AnyNamespace(u"x", false), Avm2Multiname::FromName(u"x"));
    const Avm2Multiname::NamespaceSet one{ns};
    const Avm2Multiname set = Avm2Multiname::FromNamespaceSet(&one, u"x", false);
    EXPECT_NE(set, plain);  // the single and the set forms differ
    Avm2QName qname;
    ASSERT_TRUE(set.TryGetQName(qname));
    EXPECT_EQ(qname, Avm2QName(ns, u"x"));
    EXPECT_TRUE(set.Matches(qname));
}

TEST(Avm2NameTest, NamespaceQueries) {
    const Avm2Multiname empty = Avm2Multiname::FromNamespaceSet(nullptr, u"x", false);
    EXPECT_FALSE(empty.MatchesNamespace(AbcNamespace::Public()));
    EXPECT_FALSE(empty.MatchesNamespace(AbcNamespace()));
    const Avm2Multiname single = Avm2Multiname::FromName(u"x");
    EXPECT_FALSE(single.GetNamespace(1).IsSet());
    EXPECT_TRUE(single.GetNamespace(1).IsPublic());
    EXPECT_FALSE(empty.GetNamespace(-1).IsSet());
    EXPECT_TRUE(single.IsSimplePublicName());
    EXPECT_FALSE(Avm2Multiname(AbcNamespace::Public(), u"x", true).IsPublicNamed());
    Avm2QName qname;
    EXPECT_FALSE(empty.TryGetQName(qname));
    EXPECT_EQ(qname.LocalName(), u"");
}

TEST(Avm2NameTest, QNamesKeyADictionary) {
    Dictionary<Avm2QName, int> traits;
    traits.Set(Avm2QName(Ns(AbcNamespaceKind::Package, u"p"), u"a"), 1);
    traits.Set(Avm2QName(u"a"), 2);
    EXPECT_EQ(*traits.Find(Avm2QName(Ns(AbcNamespaceKind::Namespace, u"p"), u"a")), 1);
    EXPECT_EQ(*traits.Find(Avm2QName(AbcNamespace(), u"a")), 2);
}

TEST(Avm2NameTest, EightThreadsInterningTheSameUrisGetOnePointerEach) {
    constexpr int kThreads = 8;
    constexpr int kUris = 200;
    std::vector<std::vector<const std::u16string*>> seen(kThreads);
    std::vector<std::vector<std::int32_t>> privateIds(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen, &privateIds] {
            for (int i = 0; i < kUris; ++i) {
                const std::string text = "urn:threads:" + std::to_string(i);
                const std::u16string uri(text.begin(), text.end());
                seen[t].push_back(AbcNamespace::InternUri(uri.data(), uri.size()));
                privateIds[t].push_back(AbcNamespace(AbcNamespaceKind::Private, uri).PrivateId());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::int32_t> ids;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        ids.insert(privateIds[t].begin(), privateIds[t].end());
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kUris));
    EXPECT_EQ(AbcNamespace::InternUri(u"", 0), &AbcNamespace::EmptyUri());
}

}  // namespace
}  // namespace Veltrane::Avm2
