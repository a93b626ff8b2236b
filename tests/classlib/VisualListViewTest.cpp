// The list view: items, sub-items, check boxes, bulk loading and owner drawing.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>

#include <functional>
#include <vector>


#include "classlib/Forms.h"
#include "classlib/ListView.h"
#include "support/ControlWindows.h"
#include "support/Loop.h"

namespace {

struct ListFixture : ::testing::Test {
    void SetUp() override
    {
        form = new TForm(Application);
        form->SetBounds(0, 0, 400, 300);
        list = new TListView(form);
        list->Name = "ExListView2";
        list->SetParent(form);
        list->SetAlign(alClient);
        list->SetViewStyle(vsReport);
        for (const char* caption : {"Engines", "URL", "Result"}) {
            TListColumn* c = list->Columns()->Add();
            c->SetCaption(caption);
            c->SetWidth(100);
        }
    }
    void TearDown() override { delete form; }

    TListItem* AddRow(const CodePageString& caption, std::initializer_list<const char*> subs)
    {
        TListItem* item = list->Items()->Add();
        item->SetCaption(caption);
        for (const char* s : subs)
            item->SubItems()->Add(s);
        return item;
    }

    TForm* form = nullptr;
    TListView* list = nullptr;
};

TEST_F(ListFixture, ItemsShowTheirCaptionAndSubItemsAsCells)
{
    AddRow("Alpha", {"http://a.example.com/", "OK"});
    AddRow("Beta", {"http://b.example.com/"});
    auto* view = dynamic_cast<QAbstractItemView*>(WindowOf(list));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString(), "Alpha");
    EXPECT_EQ(model->index(0, 2).data().toString(), "OK");
    EXPECT_EQ(model->index(1, 2).data().toString(), "");  // fewer sub-items: empty cell
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "URL");

    list->Items()->Item(1)->SubItems()->Add("Failed");
    EXPECT_EQ(model->index(1, 2).data().toString(), "Failed");
    list->Items()->Delete(0);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(list->Items()->Item(0)->Index(), 0);
    EXPECT_EQ(list->Items()->Item(0)->Caption(), "Beta");
    EXPECT_THROW(list->Items()->Item(1), EListError);
}

// Rows changed one after another are told to the views once, on the next
// turn of the message loop, as one stretch from the first to the last; a
// change of the rows themselves tells what changed before it first.
TEST_F(ListFixture, RowChangesReachTheViewsTogether)
{
    for (int i = 0; i < 10; ++i)
        AddRow("Row " + std::to_string(i), {"http://a.example.com/"});
    auto* view = dynamic_cast<QAbstractItemView*>(WindowOf(list));
    ASSERT_NE(view, nullptr);
    RunPendingEvents();
    std::vector<std::pair<int, int>> told;  // first and last row of each change told
    const QMetaObject::Connection watch = QObject::connect(
        view->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex& to) { told.emplace_back(from.row(), to.row()); });

    list->Items()->Item(6)->SetChecked(true);
    list->Items()->Item(2)->SetCaption("Two");
    list->Items()->Item(4)->SubItems()->Add("OK");
    EXPECT_TRUE(told.empty());
    RunPendingEvents();
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{2, 6}}));
    EXPECT_EQ(view->model()->index(2, 0).data().toString(), "Two");

    told.clear();
    list->Items()->Item(9)->SetCaption("Nine");
    list->Items()->Delete(0);  // the change to row 9 is told while row 9 is there
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{9, 9}}));
    RunPendingEvents();
    EXPECT_EQ(told.size(), 1u);
    QObject::disconnect(watch);
}

// Every edit through a row's sub-item list keeps the other texts as they
// were, empty and long ones among them, and the caption, which the row keeps
// in the same block; a new caption keeps the sub-items. The model shows the
// result.
TEST_F(ListFixture, SubItemEditsKeepTheOtherTexts)
{
    auto* view = dynamic_cast<QAbstractItemView*>(WindowOf(list));
    QAbstractItemModel* model = view->model();
    TListItem* row = AddRow("Row", {"first", "", "third"});
    TStrings* cells = row->SubItems();
    std::vector<CodePageString> expected = {"first", "", "third"};
    CodePageString caption = "Row";
    const CodePageString longText(5000, 'x');
    struct Step {
        const char* what;
        std::function<void()> edit;
        std::function<void()> same;
    };
    const std::vector<Step> steps = {
        {"insert at the front", [&] { cells->Insert(0, "zero"); }, [&] { expected.insert(expected.begin(), "zero"); }},
        {"insert in the middle", [&] { cells->Insert(2, longText); },
         [&] { expected.insert(expected.begin() + 2, longText); }},
        {"put an empty text", [&] { cells->SetStrings(0, ""); }, [&] { expected[0] = ""; }},
        {"put a row's own text", [&] { cells->SetStrings(1, CodePageString(row->SubItemRef(4))); },
         [&] { expected[1] = expected[4]; }},
        {"delete the last", [&] { cells->Delete(cells->Count() - 1); }, [&] { expected.pop_back(); }},
        {"delete the first", [&] { cells->Delete(0); }, [&] { expected.erase(expected.begin()); }},
        {"add after", [&] { cells->AddStrings(std::vector<CodePageString>{"a", "", "b"}); },
         [&] { expected.insert(expected.end(), {"a", "", "b"}); }},
        {"a long caption", [&] { row->SetCaption(longText); }, [&] { caption = longText; }},
        {"clear", [&] { cells->Clear(); }, [&] { expected.clear(); }},
        {"add to none", [&] { cells->Add("again"); }, [&] { expected.push_back("again"); }},
        {"an empty caption", [&] { row->SetCaption(""); }, [&] { caption = ""; }},
        {"clear without a caption", [&] { cells->Clear(); }, [&] { expected.clear(); }},
        {"add to nothing", [&] { cells->Add("last"); }, [&] { expected.push_back("last"); }},
        {"a caption again", [&] { row->SetCaption("Back"); }, [&] { caption = "Back"; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        step.same();
        ASSERT_EQ(cells->Count(), int(expected.size()));
        for (int i = 0; i < cells->Count(); ++i) {
            EXPECT_EQ(cells->Strings(i), expected[size_t(i)]) << i;
            EXPECT_EQ(row->SubItemRef(i), expected[size_t(i)]) << i;
        }
        EXPECT_EQ(row->SubItemRef(cells->Count()), "");
        EXPECT_EQ(row->SubItemRef(-1), "");
        EXPECT_EQ(row->Caption(), caption);
        EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), caption);
        EXPECT_EQ(model->index(0, 1).data().toString().toStdString(), expected.empty() ? "" : expected[0]);
    }
    EXPECT_THROW(cells->Delete(cells->Count()), EListError);
    EXPECT_THROW(cells->Insert(cells->Count() + 1, "past the end"), EListError);
}

// A row's state image, indent and sub-item images read back as set, their
// defaults without being set, and a copied row takes them or their defaults.
TEST_F(ListFixture, StateIndentAndSubItemImagesReadBackAndCopy)
{
    TListItem* plain = AddRow("Plain", {"a"});
    EXPECT_EQ(plain->StateIndex(), -1);
    EXPECT_EQ(plain->Indent(), 0);
    EXPECT_EQ(plain->SubItemImages(0), -1);

    TListItem* marked = AddRow("Marked", {"a", "b"});
    marked->SetStateIndex(2);
    marked->SetIndent(3);
    marked->SetSubItemImages(1, 4);
    marked->SetSubItemImages(-1, 5);  // no such sub-item: ignored
    EXPECT_EQ(marked->StateIndex(), 2);
    EXPECT_EQ(marked->Indent(), 3);
    EXPECT_EQ(marked->SubItemImages(0), -1);
    EXPECT_EQ(marked->SubItemImages(1), 4);
    EXPECT_EQ(marked->SubItemImages(2), -1);

    TListItem* copy = list->Items()->Add();
    copy->Assign(*marked);
    EXPECT_EQ(copy->StateIndex(), 2);
    EXPECT_EQ(copy->Indent(), 3);
    EXPECT_EQ(copy->SubItemImages(1), 4);
    EXPECT_EQ(copy->SubItems()->Strings(1), "b");
    copy->Assign(*plain);
    EXPECT_EQ(copy->StateIndex(), -1);
    EXPECT_EQ(copy->Indent(), 0);
    EXPECT_EQ(copy->SubItemImages(1), -1);
    EXPECT_EQ(copy->SubItems()->Count(), 1);
    EXPECT_EQ(marked->SubItemImages(1), 4);  // the source keeps its own
}

// A caption and sub-items put in at once and sub-items changed through the
// row's list are the same texts, whichever comes first; a row's list that
// has a handler tells it once for the whole replacement; a copied row takes
// the texts.
TEST_F(ListFixture, SubItemsSetAtOnceAreTheRowsSubItemList)
{
    auto* view = dynamic_cast<QAbstractItemView*>(WindowOf(list));
    QAbstractItemModel* model = view->model();
    TListItem* fresh = list->Items()->Add();
    fresh->SetTexts(TPackedStrings(std::vector<CodePageString>{"Fresh", "http://f.example.com/", "OK"}));
    EXPECT_EQ(model->index(0, 1).data().toString(), "http://f.example.com/");
    EXPECT_EQ(model->index(0, 2).data().toString(), "OK");
    EXPECT_EQ(fresh->CellRef(0), "Fresh");
    EXPECT_EQ(fresh->CellRef(2), "OK");
    EXPECT_EQ(fresh->CellRef(-1), "");
    EXPECT_EQ(fresh->SubItemRef(1), "OK");
    EXPECT_EQ(fresh->SubItemRef(2), "");
    EXPECT_EQ(fresh->SubItemRef(-1), "");
    ASSERT_EQ(fresh->SubItems()->Count(), 2);
    EXPECT_EQ(fresh->SubItems()->Strings(0), "http://f.example.com/");
    fresh->SubItems()->SetStrings(1, "Failed");
    EXPECT_EQ(fresh->SubItemRef(1), "Failed");
    EXPECT_EQ(model->index(0, 2).data().toString(), "Failed");
    EXPECT_EQ(fresh->SubItems(), fresh->SubItems());  // the same list every time

    TListItem* watched = AddRow("Watched", {"old url", "old result", "old extra"});
    int changes = 0;
    watched->SubItems()->OnChange = [&](TObject*) { ++changes; };
    watched->SetTexts(TPackedStrings(std::vector<CodePageString>{"Watched", "new url"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watched->SubItems()->Text(), "new url\r\n");
    EXPECT_EQ(model->index(1, 1).data().toString(), "new url");
    EXPECT_EQ(model->index(1, 2).data().toString(), "");

    TListItem* copy = list->Items()->Add();
    copy->Assign(*fresh);
    EXPECT_EQ(copy->Caption(), "Fresh");
    EXPECT_EQ(copy->SubItemRef(0), "http://f.example.com/");
    EXPECT_EQ(copy->SubItemRef(1), "Failed");
    watched->Assign(*copy);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(watched->SubItems()->Count(), 2);
    EXPECT_EQ(model->index(1, 2).data().toString(), "Failed");
}

TEST_F(ListFixture, CheckBoxesToggleThroughTheViewAndReportTheChange)
{
    list->SetCheckboxes(true);
    TListItem* item = AddRow("Alpha", {});
    std::vector<TItemChange> changes;
    list->OnChange = [&](TObject*, TListItem* changed, TItemChange change) {
        EXPECT_EQ(changed, item);
        changes.push_back(change);
    };
    auto* view = dynamic_cast<QAbstractItemView*>(WindowOf(list));
    QAbstractItemModel* model = view->model();
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(item->Checked());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], ctState);
    item->SetChecked(false);
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST_F(ListFixture, SelectionFollowsTheViewAndTheSelectedProperty)
{
    AddRow("Alpha", {});
    TListItem* beta = AddRow("Beta", {});
    EXPECT_EQ(list->Selected(), nullptr);
    list->SetSelected(beta);
    EXPECT_EQ(list->Selected(), beta);
    EXPECT_TRUE(beta->Selected());
    list->SetSelected(nullptr);
    EXPECT_EQ(list->Selected(), nullptr);
}

TEST_F(ListFixture, BulkLoadBetweenBeginAndEndUpdateAnnouncesRowsOnce)
{
    auto* view = dynamic_cast<QAbstractItemView*>(WindowOf(list));
    form->Show();
    list->Items()->BeginUpdate();
    for (int i = 0; i < 100000; ++i) {
        TListItem* item = list->Items()->Add();
        item->SetCaption("Engine " + IntToStr(i));
        item->SubItems()->Add("http://www.example.com/submit.cgi");
        item->SubItems()->Add("");
        if (i == 500) {
            EXPECT_EQ(view->model()->rowCount(), 0);  // nothing shown during the update
        }
    }
    list->Items()->EndUpdate();
    EXPECT_EQ(view->model()->rowCount(), 100000);
    EXPECT_EQ(view->model()->index(99999, 0).data().toString(), "Engine 99999");
    list->Items()->Item(99999)->MakeVisible();
    SaveFormScreenshot(form, ::testing::TempDir() + "/listview.png");
}

TEST_F(ListFixture, OwnerDrawnRowsPaintThroughDrawItem)
{
    list->SetOwnerDraw(true);
    AddRow("Alpha", {"x"});
    AddRow("Beta", {"y"});
    std::vector<int> painted;
    list->OnDrawItem = [&](TObject*, TListItem* item, const TRect& rect, TOwnerDrawState) {
        painted.push_back(item->Index());
        EXPECT_EQ(rect.Height(), list->RowHeight());
        list->Canvas()->FillRect(rect);
    };
    form->Show();
    ASSERT_TRUE(SaveFormScreenshot(form, ::testing::TempDir() + "/ownerdraw.png"));
    EXPECT_NE(std::find(painted.begin(), painted.end(), 0), painted.end());
    EXPECT_NE(std::find(painted.begin(), painted.end(), 1), painted.end());
}

}  // namespace
