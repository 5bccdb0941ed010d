// Fuzz target of the control-panel applet's input: the board-configuration
// record the miniport keeps for it (what the driver answers the applet's
// read: a saved setting of any value), the user working the property sheet
// (turning pages, clicking, typing, choosing list entries, OK and Cancel),
// the answers to its message boxes, the platform's version word and the
// failures of the calls it makes. The applet is built into the target (its
// object library) and runs as the control panel runs it, in a
// process of its own, against the display driver of one machine booted per
// run. An input is
//   byte 0        bit 0: version 3 (else 4); bits 1-3: a fault point armed
//                 (0: none), bits 4-6: how many of its calls pass first
//   byte 1        n: record edits (n % 9), each a word index (% 60) and a
//                 32-bit value, written over the default record
//   the rest      the user's actions, each a byte and its arguments:
//     0 page           select page (any index: the sheet checks it)
//     1 control        click the control (kControls)
//     2 control n ...  type n (% 24) bytes into the control
//     3 control index  choose the list entry (signed byte)
//     4                paint the active page
//     5                OK
//     6                Cancel
//     7                return from the sheet (the sheet cancels)
//   A message box takes the next byte as its answer (kAnswers). The applet
//   runs while actions are left, up to four times.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/faults.h"
#include "platform/miniport.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "qrncp.h"
#include "resource.h"

namespace applet_fuzz {

// Every control of the applet's pages, and ids of none.
constexpr int kControls[] = {
    IDC_PICTURE,       IDC_STATUS_MODEL,  IDC_STATUS_MEMORY,    IDC_ZBUF_NONE,        IDC_ZBUF_16,
    IDC_ZBUF_24,       IDC_TEX_PERFORMANCE, IDC_TEX_MEMORY,     IDC_TEX_NOHARDWARE,   IDC_ALPHA,
    IDC_STENCIL,       IDC_BITMAPS2D,     IDC_DOUBLEBUF,        IDC_DEFAULTS,         IDC_HELP,
    IDC_MEM_ALLOCATED, IDC_MEM_AVAILABLE, IDC_ALPHAPROC,        IDC_DUALMON,          IDC_MIPMAP,
    IDC_AALINES,       IDC_SYNCSWAP,      IDC_MODELIMPRECISION, IDC_CADMODELER,       IDC_STEREOMODE,
    IDC_STEREOLABEL,   IDC_STEREO_SET,    IDC_STEREO_ADJUST,    IDC_STEREO_OFFSET,    IDC_TEST,
    ID_TESTWND,        IDC_BAD_CPLVERSION, 0,                   -1,
};
constexpr INT kAnswers[] = {IDOK, IDCANCEL, IDYES, IDNO, 0};
// The calls the applet's run reaches that can fail.
const char* const kFaultPoints[] = {"IOCTL_VNX_READ_BOARDCONFIG", "IOCTL_VNX_WRITE_BOARDCONFIG", "GetDC",
                                    "CreateWindow", "LoadLibraryA", "*", "EngLockSurface"};

struct Input : FuzzInput {
    using FuzzInput::FuzzInput;
    int control() { return kControls[byte() % (sizeof kControls / sizeof kControls[0])]; }
};

// Works the sheet from the input until it ends or the input says to return.
void WorkSheet(Input& in, vnx::ui::PropertySheet& sheet) {
    while (in.more() && !sheet.ended()) {
        HWND page = sheet.page_count() != 0 ? sheet.page(sheet.active())->hwnd() : nullptr;
        switch (in.byte() % 8) {
            case 0: sheet.Select(in.byte()); break;
            case 1: vnx::ui::click(page, in.control()); break;
            case 2: {
                const int id = in.control();
                std::string text;
                for (std::size_t n = in.byte() % 24; n > 0; --n) text += static_cast<char>(in.byte());
                vnx::ui::type(page, id, text);
                break;
            }
            case 3: {
                const int id = in.control();
                vnx::ui::choose(page, id, static_cast<signed char>(in.byte()));
                break;
            }
            case 4: vnx::ui::paint(page); break;
            case 5: sheet.PressOk(); break;
            case 6: sheet.PressCancel(); break;
            default: return;
        }
    }
}

// Two boards, so that the dual-monitor choice is the user's: the driver
// the GL server links, which the support page's test loads (the applet's
// code, not the driver's, is what is covered).
vnx::engine::Device* Boot() {
    static vnx::engine::Device* device = [] {
        vnx::debug::set_echo(false);
        vnx::miniport::MachineConfig cfg;
        cfg.boards = 2;
        cfg.boardConfig.flags |= BCF_DUAL_MONITOR;
        auto* d = new vnx::engine::Device(cfg);
        if (!d->load_driver("vornix.dll") || !d->enable_pdev(vnx::engine::DisplayMode(1024, 768, 16)) ||
            !d->enable_surface())
            __builtin_trap();
        return d;
    }();
    return device;
}

}  // namespace applet_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace applet_fuzz;
    vnx::engine::Device* device = Boot();
    Input in{data, size};
    const std::uint8_t flags = in.byte();
    BoardConfig record = vnx::miniport::default_board_config();
    for (int n = in.byte() % 9; n > 0; --n) {
        const std::size_t word = in.byte() % (sizeof record / 4);
        const std::uint32_t value = in.u32();
        std::memcpy(reinterpret_cast<std::uint8_t*>(&record) + 4 * word, &value, 4);
    }
    device->machine().set_board_config(record);
    vnx::ui::set_version((flags & 1) ? 3 : 4);
    qrncp::theApp.settings = qrncp::BoardSettings{};
    qrncp::theApp.boardBitmap = 0;
    qrncp::restartAnswer = 0;
    vnx::ui::set_message_box_user([&in](const vnx::ui::MessageBoxRecord&) {
        return kAnswers[in.byte() % (sizeof kAnswers / sizeof kAnswers[0])];
    });
    vnx::ui::set_sheet_user([&in](vnx::ui::PropertySheet& sheet) { WorkSheet(in, sheet); });
    const DWORD pid = vnx::process::create("control panel");
    {
        vnx::faults::Scope faults;
        if (const unsigned point = (flags >> 1) & 7; point != 0)
            vnx::faults::arm(kFaultPoints[point - 1], (flags >> 4) & 7, 1);
        vnx::process::Scope as(pid);
        vnx::ui::ControlPanel panel;
        HWND hwnd = panel.hwnd();
        CPlApplet(hwnd, CPL_INIT, 0, 0);
        CPlApplet(hwnd, CPL_GETCOUNT, 0, 0);
        NEWCPLINFO info{};
        CPlApplet(hwnd, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info));
        CPlApplet(hwnd, CPL_SELECT, 0, 0);
        for (int run = 0; run < 4 && (run == 0 || in.more()); ++run) CPlApplet(hwnd, CPL_DBLCLK, 0, 0);
        CPlApplet(hwnd, CPL_STOP, 0, 0);
        CPlApplet(hwnd, CPL_EXIT, 0, 0);
    }
    vnx::process::terminate(pid);
    vnx::ui::set_sheet_user(nullptr);
    vnx::ui::set_message_box_user(nullptr);
    vnx::ui::take_message_boxes();
    vnx::ui::take_paints();
    vnx::ui::take_session_calls();
    vnx::debug::clear();
    return 0;
}
