#include "command/command_table.hpp"

#include "core/console_text.hpp"
#include "core/program_log.hpp"
#include "core/quoted_text.hpp"
#include "platform/main_loop.hpp"

namespace kelvanor {

namespace {

// A body that throws has failed: the call still gets its one answer, and the
// exception never reaches a pool thread's top, which would end the process.
Result<CommandOutput> run_body(const std::string& name, const CommandBody& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        return fail("Erreur interne de la commande " + name + ": " + e.what());
    } catch (...) {
        log_fault("a command body ended with an exception of unknown type");
        return fail("Erreur interne de la commande " + name + ".");
    }
}

Result<CommandBody> decode(const CommandDecoder& decoder, const std::string& name,
                           const PageArguments& args, const CommandContext& context) {
    try {
        return decoder(CommandArgs(name, args.value, context, args.bytes_payload));
    } catch (const std::exception& e) {
        return fail("Erreur interne de la commande " + name + ": " + e.what());
    }
}

void answer_on_main(const CommandAnswer& answer, Result<std::string> outcome) {
    post_to_main([answer, outcome = std::move(outcome)] { answer(outcome); });
}

} // namespace

Result<std::string> write_result(Result<CommandOutput> outcome) {
    CommandOutput output = TRY(std::move(outcome));
    // Text a record's writer made is held to the same rule as a dumped value:
    // the page only ever receives well-formed UTF-8.
    if (output.text()) {
        if (!is_valid_utf8(*output.text()))
            return fail("invalid UTF-8 in a written result");
        return std::move(output).take_text();
    }
    try {
        return output.value().dump();
    } catch (const json::exception& e) {
        return fail(e.what());
    }
}

bool dispatch_command(const CommandTable& table, std::shared_ptr<const CommandContext> context,
                      const std::string& name, json args, CommandAnswer answer) {
    return dispatch_command(table, std::move(context), name, PageArguments{std::move(args), false},
                            std::move(answer));
}

namespace {

// Every error a command answers is held to a bounded length, whatever it
// quotes: the sites cut what they quote, this catches what they missed.
CommandAnswer bounded_answers(CommandAnswer answer) {
    return [answer = std::move(answer)](Result<std::string> outcome) {
        if (!outcome && outcome.error().size() > kErrorTextChars)
            outcome = fail(bounded_error(outcome.error()));
        answer(std::move(outcome));
    };
}

} // namespace

bool dispatch_command(const CommandTable& table, std::shared_ptr<const CommandContext> context,
                      const std::string& name, PageArguments args, CommandAnswer answer) {
    const CommandRow* row = table.find(name);
    if (!row)
        return false;
    answer = bounded_answers(std::move(answer));
    // Held for the submit: a job that holds the last reference to the
    // context may end before the submit has returned.
    const std::shared_ptr<Runtime> runtime = context->app.runtime;
    switch (row->kind) {
    case CommandKind::synchronous: {
        auto body = decode(row->decode, name, args, *context);
        answer(body ? write_result(run_body(name, *body)) : fail(body.error()));
        return true;
    }
    case CommandKind::decode_on_main_run_on_pool: {
        auto body = decode(row->decode, name, args, *context);
        if (!body) {
            answer(fail(body.error()));
            return true;
        }
        runtime->blocking.submit([name, body = std::move(*body), answer = std::move(answer)] {
            answer_on_main(answer, write_result(run_body(name, body)));
        });
        return true;
    }
    case CommandKind::decode_and_run_on_pool: {
        runtime->blocking.submit([name, decoder = row->decode, context = std::move(context),
                                  args = std::move(args), answer = std::move(answer)] {
            auto body = decode(decoder, name, args, *context);
            answer_on_main(answer, body ? write_result(run_body(name, *body)) : fail(body.error()));
        });
        return true;
    }
    }
    return false;
}

} // namespace kelvanor
