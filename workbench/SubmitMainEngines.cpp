// The main window's engine list: filling it, the type filter, the checked
// count, the catalog's custom rows and the Delete Engine command.
#include "workbench/SubmitMain.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "classlib/BasicControls.h"
#include "classlib/Files.h"
#include "classlib/FlagScope.h"
#include "classlib/ListView.h"
#include "classlib/Parallel.h"
#include "classlib/PageControl.h"
#include "classlib/ProgressBar.h"
#include "controls/Btchkbox.h"
#include "controls/ExListV.h"
#include "controls/LedLbl.h"
#include "platform/Hooks.h"
#include "workbench/EngineData.h"
#include "workbench/WaitWindow.h"

namespace {

// The Type column of an engine row (sub-item 3), without a copy.
std::string_view RowType(const TListItem& row)
{
    return row.SubItemRef(3);
}

}  // namespace

void TSubmitMain::FillEngineList(TWaitWindow* progress, TProgressBar* bar)
{
    TListItems* rows = ExListView2->Items();
    // Shown once, at the end, however the fill ends.
    const TUpdateScope updating(*rows);
    rows->Reserve(rows->Count() + EngineList->Count());
    if (progress)
        progress->SetItemCount(EngineList->Count());
    if (bar)
        bar->SetMax(EngineList->Count());
    TLoopPump pump;
    // The texts of a batch of rows are made on a few threads from the lines
    // (which lie all over the heap: reading them is most of the work), and
    // the rows are added in order while the next batch is made beside them.
    // Messages are let through only between these two, never during, so
    // that the list holds still for both. They run other handlers, which may
    // change the list: a batch holds while the list's change count stays as
    // it was when the batch was made, and is made again from the list as it
    // is otherwise. (Making it again after every turn of the loop would make
    // the fill quadratic wherever turns come often, as on a slow or loaded
    // machine.) For the same reason the count is read again on every turn.
    struct TBatch {
        // Each row's caption, then URL, Result, Date, Type; none for a
        // marker record, which has no row.
        std::vector<TPackedStrings> Rows;
        int First = 0;
        std::uint64_t Stamp = 0;
        int End() const { return First + int(Rows.size()); }
    };
    static constexpr std::size_t BatchRows = 8192;
    auto makeBatch = [this](TBatch& batch, int first) {
        const std::size_t count = std::min<std::size_t>(BatchRows, std::size_t(EngineList->Count() - first));
        batch.Rows.assign(count, TPackedStrings());
        batch.First = first;
        batch.Stamp = EngineList->ChangeCount();
        RunSharesOver(count, SharesFor(count, 1024), [&](unsigned, std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k) {
                if (k + EngineLinesAhead < to)
                    PrefetchEngineLine(EngineList->StringRef(first + int(k + EngineLinesAhead)));
                const EngineLineView engine = ViewEngineLine(EngineList->StringRef(first + int(k)));
                if (!IsMarkerEngine(engine.name))
                    batch.Rows[k] = TPackedStrings({engine.name, engine.url, {}, {}, engine.type});
            }
        });
    };
    // Whether a batch made before holds the row at index of the list as it is.
    auto holds = [this](const TBatch& batch, int index) {
        return !batch.Rows.empty() && batch.First <= index && index < batch.End() &&
               batch.Stamp == EngineList->ChangeCount();
    };
    TBatch batch, next;
    for (int i = 0; i < EngineList->Count();) {
        if (!holds(batch, i)) {
            if (holds(next, i))
                std::swap(batch, next);
            else
                makeBatch(batch, i);
        }
        const int end = batch.End();
        const bool makeNext = end < EngineList->Count() && !holds(next, end);
        bool due = false;
        RunShares(makeNext ? 2 : 1, [&](unsigned share) {
            if (share == 1) {
                makeBatch(next, end);
                return;
            }
            while (i < end && !due) {
                TPackedStrings& texts = batch.Rows[std::size_t(i - batch.First)];
                if (texts.Count() > 0) {
                    TListItem* row = rows->Add();
                    row->SetTexts(std::move(texts));
                    row->SetImageIndex(-1);
                }
                ++i;
                due = progress ? progress->Due() : pump.Due();
            }
        });
        // The list is as the batch found it until the messages run.
        const std::string_view name = ViewEngineLine(EngineList->StringRef(i - 1)).name;
        if (progress && due) {
            progress->ProgressNow(name, i - 1);
        } else if (progress) {
            progress->Progress(name, i - 1);
        } else if (due) {
            if (bar)
                bar->SetPosition(i - 1);
            pump.Pump();
        }
    }
    if (progress)
        progress->Finish();
    if (bar && EngineList->Count() > 0)
        bar->SetPosition(EngineList->Count() - 1);
}

// --- the type filter and the count ------------------------------------------------------------

void TSubmitMain::FilterEngineList(TObject* Sender)
{
    TypeFilterSender sender = TypeFilterSender::MainWindow;
    if (Sender == BitCheckBox4)
        sender = TypeFilterSender::SearchEngines;
    else if (Sender == BitCheckBox5)
        sender = TypeFilterSender::Classifieds;
    else if (Sender == BitCheckBox6)
        sender = TypeFilterSender::FFA;
    else if (Sender == BitCheckBox7)
        sender = TypeFilterSender::BatchSites;
    else if (Sender == CustomCk)
        sender = TypeFilterSender::CustomEngines;
    RequestEnginePass({false, static_cast<int>(sender)});
}

void TSubmitMain::CountEngineTypes()
{
    RequestEnginePass({true, 0});
}

void TSubmitMain::RequestEnginePass(TEnginePass pass)
{
    // A count right behind another count would give the same number.
    if (!(pass.Count && !FPendingPasses.empty() && FPendingPasses.back().Count))
        FPendingPasses.push_back(pass);
    if (FPassRunning)
        return;
    const TFlagScope running(FPassRunning);
    while (!FPendingPasses.empty()) {
        const TEnginePass next = FPendingPasses.front();
        FPendingPasses.pop_front();
        if (next.Count)
            RunCountPass();
        else
            RunFilterPass(next.Sender);
    }
}

void TSubmitMain::RunFilterPass(int senderValue)
{
    const auto sender = static_cast<TypeFilterSender>(senderValue);
    TypeChecks checks;
    checks.searchEngines = BitCheckBox4->Checked();
    checks.classifieds = BitCheckBox5->Checked();
    checks.ffa = BitCheckBox6->Checked();
    checks.batchSites = BitCheckBox7->Checked();
    checks.custom = CustomCk->Checked();

    long long total = 0;
    std::optional<CodePageString> error;
    TListItems* rows = ExListView2->Items();
    TLoopPump pump;
    // Rows are looked up again on every turn: a click handled while messages
    // are processed may delete one.
    for (int i = 0; i < rows->Count(); ++i) {
        TListItem* row = rows->Item(i);
        const FilteredRow filtered = FilterEngineRow({CodePageString(RowType(*row)), row->Checked()}, sender, checks, error);
        if (row->Checked() != filtered.checked)
            row->SetChecked(filtered.checked);
        total += filtered.sites;
        pump.Step();
    }
    TotalDis->SetText(IntToStr(total));
    // A malformed batch count is told once per pass; its row counted as one site.
    if (error) {
        const EConvertError e(*error);
        Application->ShowException(&e);
    }
}

void TSubmitMain::RunCountPass()
{
    long long total = 0;
    std::optional<CodePageString> error;
    TListItems* rows = ExListView2->Items();
    TLoopPump pump;
    for (int i = 0; i < rows->Count(); ++i) {
        const TListItem* row = rows->Item(i);
        if (row->Checked())
            total += SitesOfType(RowType(*row), error);
        if (pump.Due()) {
            // The list is repainted as the count goes, once per hand-over.
            ExListView2->Invalidate();
            pump.Pump();
        }
    }
    TotalDis->SetText(IntToStr(total));
    if (error) {
        const EConvertError e(*error);
        Application->ShowException(&e);
    }
}

void TSubmitMain::BitCheckBox4Click(TObject* Sender)
{
    FilterEngineList(Sender);
}

void TSubmitMain::BitCheckBox5Click(TObject* Sender)
{
    FilterEngineList(Sender);
}

void TSubmitMain::BitCheckBox6Click(TObject* Sender)
{
    FilterEngineList(Sender);
}

void TSubmitMain::BitCheckBox7Click(TObject* Sender)
{
    FilterEngineList(Sender);
}

void TSubmitMain::CustomCkClick(TObject* Sender)
{
    FilterEngineList(Sender);
}

void TSubmitMain::ExListView2CheckboxClick(TObject*, int, bool)
{
    CountEngineTypes();
}

// --- the catalog's custom engines ----------------------------------------------------------------

void TSubmitMain::WireEngineCatalog()
{
    TEngineCatalog::TView& view = Engines.View;
    view.CustomRowAdded = [this](const CodePageString& name, const CodePageString& url, const CodePageString& type) {
        TListItem* row = ExListView2->Items()->Add();
        row->SetTexts(TPackedStrings({std::string_view(name), url, {}, {}, type}));  // URL, Result, Date, Type
        row->SetImageIndex(-1);
    };
    view.CustomRowRemoved = [this](const CodePageString& name) {
        // Letter case ignored, as for the engine's record.
        TListItems& rows = *ExListView2->Items();
        for (int i = 0; i < rows.Count(); ++i)
            if (SameText(rows.Item(i)->CaptionRef(), name) && IsCustomType(RowType(*rows.Item(i)))) {
                rows.Delete(i);
                return;
            }
    };
    view.CountsChanged = [this] { CountEngineTypes(); };
    view.RewriteRefused = [this](const char* fileName, const char* notDone) {
        MayRewriteEngineFile(false, fileName, notDone);
    };
}

// --- deleting ------------------------------------------------------------------------------------

bool TSubmitMain::MayRewriteEngineFile(bool loaded, const char* fileName, const char* notDone)
{
    if (loaded)
        return true;
    Application->MessageBox("The file \"" + AppPath(AppFolder, fileName) +
                                "\" could not be read when Tenvarel started, so it is not rewritten and " + notDone +
                                ".",
                            "Engine File Not Loaded", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void TSubmitMain::DeleteEngine1Click(TObject*)
{
    if (PageControl2->ActivePage() == TabSheet2) {
        TListItem* row = ExListView2->Selected();
        if (!row) {
            Application->MessageBox("You have not selected an item to Delete", "No Item", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        const CodePageString name = row->Caption();
        const CodePageString type(RowType(*row));
        const CodePageString url = row->SubItems()->Strings(0);

        if (type.find("Custom->") != CodePageString::npos) {
            // Custom engines go through the catalog, which also rewrites their file.
            const int place = Engines.CustomNameIndex(name);
            if (place < 0) {
                Application->MessageBox("You have not selected an item to Delete", "No Item",
                                        MB_OK | MB_ICONEXCLAMATION);
                return;
            }
            Engines.RemoveCustomEngine(place);
            return;
        }
        if (!MayRewriteEngineFile(EngineDatabaseLoaded, EngineDatabaseFileName))
            return;

        // Two records may share a name; the one whose row this is also has
        // the row's type and address.
        int line = -1;
        for (int i = 0; i < EngineList->Count(); ++i) {
            const EngineLine engine = SplitEngineLine(EngineList->StringRef(i));
            if (engine.name != name)
                continue;
            if (line < 0)
                line = i;
            if (engine.type == type && engine.url == url) {
                line = i;
                break;
            }
        }
        CodePageString record;
        if (line >= 0) {
            record = EngineList->Strings(line);
            EngineList->Delete(line);
        }
        ExListView2->Items()->Delete(row->Index());

        // Only the engine's own line leaves the file: what the list does not
        // hold (custom records, repeated and blank lines, lines that are no
        // records) stays as it is.
        if (line >= 0)
            DeleteEngineRecordFromFile(AppPath(AppFolder, EngineDatabaseFileName), record, EngineCipherStart);
        CountEngineTypes();
    } else if (PageControl2->ActivePage() == TabSheet3) {
        TListItem* row = ExListView1->Selected();
        if (!row) {
            Application->MessageBox("You have not selected an item to Delete", "No Item", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (!MayRewriteEngineFile(ManualEngineListLoaded, ManualEngineFileName))
            return;
        const int index = row->Index();
        ExListView1->Items()->Delete(index);
        DeleteManualEngineLine(index);
        ManLED->SetText(IntToStr(ExListView1->Items()->Count()));
    }
}

void TSubmitMain::DeleteManualEngineLine(int row)
{
    // Row i of the list is line i of the file, which the list view read
    // without a header line. Saving the rows instead would write back only
    // what the list view kept of each line (a long row cut at its column
    // limit, an unclosed quote as an empty cell).
    const CodePageString path = AppPath(AppFolder, ManualEngineFileName);
    const std::string bytes = ReadFileBytes(path);
    const std::string kept =
        RemoveTextLines(bytes, [&](std::size_t index, std::string_view) { return index == std::size_t(row); });
    if (kept != bytes)
        WriteFileAtomic(path, kept);
}
