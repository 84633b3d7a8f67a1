#include "app/run.hpp"

#include "app/app_context.hpp"
#include "app/composition.hpp"
#include "app/embedded_page.hpp"
#include "command/all_commands.hpp"
#include "platform/app_paths.hpp"
#include "platform/context_thread.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "platform/gtk/shell_window.hpp"
#include "platform/main_loop.hpp"
#include "platform/page_host.hpp"
#include "platform/process_exit.hpp"
#include "run_road/left_runs.hpp"
#include "run_road/run_kinds.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace kelvanor {

namespace {

constexpr std::chrono::seconds kRunsStopBound{10};

int fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    return 101;
}

int fatal_run(const std::string& description) {
    return fatal("error while running " + std::string(kProductName) + ": " + description);
}

bool has_flag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// Events leave through the main loop: the web view is only touched there.
EventEmitter page_event_emitter() {
    return [](std::string_view event, std::string text) {
        post_to_main(
            [name = std::string(event), text = std::move(text)] { emit_page_event(name, text); });
    };
}

} // namespace

int run(int argc, char** argv) {
    return run_with(argc, argv, {});
}

int run_with(int argc, char** argv, const RunExtras& extras) {
    mark_main_thread();
    const bool automation = has_flag(argc, argv, "--automation");

    auto composition = compose_application();
    if (!composition)
        return fatal(composition.error());
    CommandTable table;
    // A name registered twice would silently lose a row: start-up stops instead.
    if (auto registered = register_all_commands(table, **composition); !registered)
        return fatal(registered.error());
    if (extras.commands) {
        if (auto registered = extras.commands(table); !registered)
            return fatal(registered.error());
    }

    AppContext context;
    AssetProvider assets(embedded_page());
    auto built = run_on_large_stack([&] { context = build_generated_context(assets); });
    if (!built)
        return fatal(built.error());

    if (auto display = init_gtk(argc, argv); !display)
        return fatal_run(display.error());
    auto data_dir = app_data_dir();
    if (!data_dir)
        return fatal_run("application data folder unavailable: " + data_dir.error().message());
    // Held until the program ends, so that a second program started beside
    // this one leaves this session's run folders alone. Without it the
    // program still runs; only what an earlier session left stays.
    const auto run_roots = start_run_roots_session(*data_dir, run_root_names());

    auto command_context = std::make_shared<CommandContext>();
    command_context->app.data_dir = *data_dir;
    command_context->app.dialogs = std::make_shared<GtkDialogs>(&main_window);
    command_context->app.emit = page_event_emitter();
    command_context->app.runtime = (*composition)->runtime;

    ShellSettings settings;
    settings.title = context.window.title;
    settings.width = context.window.width;
    settings.height = context.window.height;
    settings.min_width = context.window.min_width;
    settings.min_height = context.window.min_height;
    settings.content_policy = context.content_policy;
    settings.service_origin = context.service_origin;
    settings.assets = context.assets;
    settings.website_data_dir = *data_dir;
    settings.download_dir = downloads_dir();
    settings.automation = automation;
    settings.app_name = context.product_name;
    settings.version_major = context.version_major;
    settings.version_minor = context.version_minor;
    settings.version_patch = context.version_patch;
    settings.on_refused = extras.on_refused_navigation;

    std::shared_ptr<const CommandContext> shared_context = command_context;
    auto shown = run_shell_window(settings, [&](const std::string& name, nlohmann::json args,
                                                bool bytes_payload, PageReply reply) {
        return dispatch_command(table, shared_context, name,
                                PageArguments{std::move(args), bytes_payload}, std::move(reply));
    });
    // The window is closed: every run still going is stopped, its processes
    // with it, and given a few seconds to remove its folder and answer.
    // Whatever outlives the bound still ends with the program, through the
    // keepers that own the runs' processes.
    (*composition)->runs->stop_all(kRunsStopBound);
    if (!shown)
        return fatal_run(shown.error());
    // Downloads, monitors and servers may still run on pool threads; they end
    // with the process.
    leave_process_now(0);
}

} // namespace kelvanor
