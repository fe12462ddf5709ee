// The layout document in memory: texts per language, language lookup, IDs and placeholders,
// resource caches.
#include "LayoutSupport.h"

#include <gtest/gtest.h>

namespace {

// A file with one page and the languages given.
struct TSmallFile
{
    explicit TSmallFile(const QStringList &Languages = {})
    {
        File.InitializeNew();
        // These come on top of an entry the file already has: with one language added and deleted
        // again, the list still counts 1.
        for (const QString &code : Languages)
            File.AddLanguage(code, code, code);
        Page = File.PageByName("1");
    }
    TGrNode *AddText(const QString &Id = QString())
    {
        TGrNode *n = TGrText::Create(Page);
        Page->Add(n);
        n->SetID(Id);
        return n;
    }
    TGrFile File;
    TGrPage *Page = nullptr;
};

} // namespace

TEST(LayoutModel, TextFollowsTheCurrentLanguage)
{
    TSmallFile f({"de", "en"});
    TGrNode *english = f.AddText();
    english->SetText("en", "Pulse");
    english->SetText("", "Puls");
    TGrNode *onlyEnglish = f.AddText();
    // Removes the neutral text, so a language without an entry has nothing to fall back on.
    onlyEnglish->DelText("");
    onlyEnglish->SetText("en", "English only");

    f.File.SetLanguage("de");
    EXPECT_EQ(english->Text(), "Puls");     // no "de" entry: the neutral text
    EXPECT_EQ(onlyEnglish->Text(), "");     // neither neutral nor "de": empty
    f.File.SetLanguage("en");
    EXPECT_EQ(english->Text(), "Pulse");
    EXPECT_EQ(onlyEnglish->Text(), "English only");

    // An empty English text is an entry of its own, not a fall-back to the neutral one.
    TGrNode *n = f.AddText();
    n->SetText("", "neutral");
    n->SetText("en", "");
    EXPECT_EQ(n->GetText("en"), "");
    EXPECT_EQ(n->Texts().size(), 2);
}

TEST(LayoutModel, LanguageLookup)
{
    TSmallFile f({"de", "de-CH"});
    // The exact code is not in the list, so the language without its region is taken: "de-AT"
    // gives "de", not its sibling "de-CH".
    f.File.SetLanguage("de-AT");
    EXPECT_EQ(f.File.CurLang(), "de");
    f.File.SetLanguage("fr"); // unknown: unchanged
    EXPECT_EQ(f.File.CurLang(), "de");

    TSmallFile onlySwiss({"de-CH"});
    // With no plain "de" either, another region of the same language is taken, and case does not
    // matter.
    onlySwiss.File.SetLanguage("DE-at");
    EXPECT_EQ(onlySwiss.File.CurLang(), "de-CH");
    // The second argument leaves one code out, again compared without case.
    EXPECT_EQ(onlySwiss.File.LangList().CodeList(",", "de-ch"), "");
    EXPECT_EQ(f.File.LangList().CodeList(",", ""), "de,de-CH");

    TGrFile cleared;
    cleared.Clear();
    ASSERT_EQ(cleared.LangList().Count(), 1);
    const auto *system = static_cast<TGrLanguage *>(cleared.LangList().First());
    EXPECT_EQ(system->LangCode(), "");
    EXPECT_EQ(system->Name(), "System");
}

TEST(LayoutModel, DeleteAndRenameLanguageTouchTopLevelNodesOnly)
{
    TSmallFile f({"en"});
    TGrNode *top = f.AddText();
    top->SetText("en", "top");
    auto *group = static_cast<TGrGroup *>(TGrGroup::Create(f.Page));
    f.Page->Add(group);
    TGrNode *child = TGrText::Create(f.Page);
    group->AddNode(child);
    child->SetText("en", "child");

    // Only nodes directly on the page are changed, so the child inside the group keeps its text
    // under the old code through both the renaming and the deletion.
    f.File.ChangeLangCode("en", "en-GB");
    EXPECT_EQ(top->Texts().last().LangCode, "en-GB");
    EXPECT_EQ(child->Texts().last().LangCode, "en");
    f.File.DeleteLanguage(f.File.LangList().FindCode("en-GB"));
    EXPECT_EQ(top->Texts().size(), 1);
    EXPECT_EQ(child->GetText("en"), "child");
    EXPECT_EQ(f.File.LangList().Count(), 1);
    // This object is on the stack, so DeleteLanguage must not try to delete it.
    TGrLanguage stranger("xx", "", "");
    f.File.DeleteLanguage(&stranger); // not in the list: nothing happens
    EXPECT_EQ(f.File.LangList().Count(), 1);
}

TEST(LayoutModel, IdsAndPlaceholders)
{
    TSmallFile f;
    // SetID trims the ID and puts it in upper case; NodeById finds it by the lower-case name too.
    // NodeWidth and NodeHeight take null, so a failed lookup can go straight into them.
    TGrNode *n = f.AddText(" name ");
    EXPECT_EQ(n->ID(), "NAME");
    EXPECT_EQ(f.Page->NodeById("name"), n);
    EXPECT_EQ(f.Page->NodeById("other"), nullptr);
    EXPECT_EQ(NodeWidth(f.Page->NodeById("other")), 0);
    EXPECT_EQ(NodeHeight(nullptr), 0);

    // The text after # counts only if it is a number that fits an int; the last case is too large
    // for 32 bits. 0 also stands for no placeholder, so "#0" cannot be told from "NAME".
    const struct { const char *id; int ph; } cases[] = {
        {"#102", 102}, {"#X", 0}, {"NAME", 0}, {"#0", 0}, {"#-3", -3}, {"#", 0}, {"#99999999999", 0}};
    for (const auto &c : cases) {
        n->SetID(c.id);
        EXPECT_EQ(n->PhId(), c.ph) << c.id;
    }
    n->SetID("#205");
    f.Page->SetText(205, "filled");
    EXPECT_EQ(n->Text(), "filled");
}

TEST(LayoutModel, ResourceCachesHandOutOneObjectPerValue)
{
    TGrFile file;
    TFontRes *a = file.Fonts().Font(10, "Arial", TFontStyles(), 0);
    EXPECT_EQ(file.Fonts().Font(10, "Arial", TFontStyles(), 0), a);
    EXPECT_NE(file.Fonts().Font(10, "arial", TFontStyles(), 0), a); // the name is compared with case
    EXPECT_NE(file.Fonts().Font(10, "Arial", TFontStyles{fsBold}, 0), a);
    // The repeated request added nothing: the plain, the lower-case and the bold font make three.
    EXPECT_EQ(file.Fonts().Count(), 3);
    EXPECT_EQ(file.Pens().Pen(psSolid, clrBlack, 3), file.Pens().Pen(psSolid, clrBlack, 3));
    EXPECT_EQ(file.Brushes().Brush(clrNone), file.Brushes().Brush(clrNone));
    // The painting handles are made once.
    EXPECT_EQ(a->Handle().pixelSize(), 35);
    // The pixel sizes fit points at 254 dpi: 10 * 254 / 72 = 35.28 gives 35, and 10.5 gives 37.04,
    // thus 37.
    EXPECT_EQ(file.Fonts().Font(10.5, "Arial", TFontStyles(), 0)->Handle().pixelSize(), 37);
    EXPECT_EQ(&a->Handle(), &a->Handle());
    EXPECT_EQ(file.Pens().Pen(psClear, clrBlack, 3)->Handle().style(), Qt::NoPen);
    EXPECT_EQ(file.Brushes().Brush(clrNone)->Handle().style(), Qt::NoBrush);
}

TEST(LayoutModel, NewNodesTakeTheirDefaults)
{
    TSmallFile f;
    // Create does not add the node to the page, so the test deletes both nodes itself at the end.
    TGrNode *rect = TGrNode::Create(f.Page);
    EXPECT_EQ(rect->Pen()->Style(), psSolid);
    EXPECT_EQ(rect->Pen()->Width(), 3);
    EXPECT_EQ(rect->Brush()->Color(), clrNone);
    EXPECT_EQ(rect->Font()->Name(), "Arial");
    EXPECT_TRUE(rect->ClipText());
    EXPECT_FALSE(rect->WordWrap());
    TGrNode *text = TGrText::Create(f.Page);
    EXPECT_EQ(text->Pen()->Style(), psClear);
    EXPECT_EQ(text->ClassName(), "textrect");
    EXPECT_EQ(text->ClassDisplayName(), "Text");
    // Number and order of the classes are pinned here: a class added to the list changes this
    // test.
    EXPECT_EQ(NodeClasses().size(), 7);
    EXPECT_EQ(QString(NodeClasses().last()->Name), "area");
    delete rect;
    delete text;
}
