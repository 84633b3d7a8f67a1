/*
 * Questions an installed hermes command about its setup and turns the answers into a report.
 * HermesSession runs the commands: detect_version must come first, since it settles the place
 * where all later questions are asked. run_agent_runtime_doctor then gathers DoctorFacts step by
 * step, where provider and base URL decide the provider class and the class decides whether login
 * is asked about. inspect_agent_runtime wraps this for a request and returns the report as JSON
 * text, and from_value decodes that request.
 */
#include "agents/agent_runtime_doctor.hpp"

#include "core/blocking_work.hpp"
#include "core/clock.hpp"
#include "core/json_decode.hpp"

#include <string>
#include <vector>

namespace kelvanor {
namespace {

// One run's questions, all in the place where the version probe answered.
class HermesSession {
  public:
    // The environment is held by reference, so it must outlive the session.
    HermesSession(const DoctorEnv& env) : env_(env) {}

    HermesRun ask(const std::vector<std::string>& arguments) {
        return ask_within(arguments, env_.query_limit);
    }
    HermesRun ask_within(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit) {
        // This is the single point where commands leave the session, so counter_ covers the
        // version attempts as well as the later questions.
        return run_hermes_command(counter_, place_, arguments, limit, env_.launch);
    }
    std::optional<std::string> config_value(const std::string& key, std::size_t max_chars) {
        const HermesRun run = ask({"config", "get", key});
        // The run may be looked into only after is_usable has accepted it. A failed command
        // therefore reads the same as a setting without a value.
        if (!is_usable(run)) {
            return std::nullopt;
        }
        return first_config_value(run->stdout_text, max_chars);
    }

    std::optional<std::string> detect_version() {
        for (const HermesPlace place : {HermesPlace::wsl, HermesPlace::native}) {
            // The place is set before asking because ask_within reads it. It stays on the place
            // that answered: if WSL gives no version and native does, all later questions go to
            // native.
            place_ = place;
            const HermesRun run = ask({"--version"});
            if (!is_usable(run)) {
                continue;
            }
            // A usable run whose output holds no version does not count as found, and the next
            // place is tried.
            if (auto version = version_from_output(run->stdout_text)) {
                return version;
            }
        }
        return std::nullopt;
    }

    HermesPlace place() const { return place_; }
    std::uint64_t commands() const { return counter_; }

  private:
    const DoctorEnv& env_;
    HermesPlace place_ = HermesPlace::wsl;
    std::uint64_t counter_ = 0;
};

std::optional<std::string> kept_if(std::optional<std::string> value,
                                   bool (*rule)(std::string_view)) {
    // The rule is called only when there is a value, and a value it refuses becomes none.
    return value && rule(*value) ? value : std::nullopt;
}

} // namespace

AgentRuntimeDoctorReport run_agent_runtime_doctor(bool allow_network_security_check,
                                                  const DoctorEnv& env) {
    DoctorFacts facts;
    // A clock in the environment takes precedence, and the system time serves when none is set.
    facts.observed_at_ms = env.clock ? env.clock() : now_ms();
    facts.network_allowed = allow_network_security_check;

    HermesSession hermes(env);
    auto version = hermes.detect_version();
    if (!version) {
        // No further question is asked without a version, but the attempts already made are still
        // counted in the report.
        return not_detected_report(facts.observed_at_ms, hermes.commands());
    }
    facts.version = std::move(*version);
    facts.place = hermes.place();

    facts.provider = kept_if(hermes.config_value("model.provider", 64), is_kept_provider);
    // model.model is asked only when model.default said nothing at all: a
    // path-like default is dropped, not replaced.
    auto model = hermes.config_value("model.default", 160);
    if (!model) {
        model = hermes.config_value("model.model", 160);
    }
    // The filter runs after the fallback, so a refused model.default leaves the model empty.
    facts.model = model ? kept_model(*model) : std::nullopt;
    facts.reasoning_effort =
        kept_if(hermes.config_value("agent.reasoning_effort", 32), is_plain_config_name);
    // Only classified, never reported.
    const auto base_url = hermes.config_value("model.base_url", 240);

    facts.provider_class = provider_class(facts.provider, base_url);
    // Loopback is tested before the provider name, so a local endpoint needs no login even when no
    // provider was kept.
    if (facts.provider_class == "local_loopback") {
        facts.authentication = "not_required";
    } else if (!facts.provider || !class_needs_login(facts.provider_class)) {
        facts.authentication = "not_inspected";
    } else {
        // The branch above has already ruled out an empty provider, so it can be dereferenced and
        // passed as an argument here.
        facts.authentication =
            authentication_state(hermes.ask({"auth", "status", *facts.provider}));
    }
    facts.reasoning_compatibility = reasoning_compatibility(facts.provider_class, facts.provider,
                                                            facts.model, facts.reasoning_effort);

    // From here on, each run goes straight to its own reader, failed runs included, so one
    // unanswered question does not stop the rest.
    facts.acp = acp_state(hermes.ask({"acp", "--check"}));
    facts.gateway = gateway_state(hermes.ask({"gateway", "status"}));
    facts.toolsets = toolset_counts(hermes.ask({"tools", "list"}));
    facts.profiles = profile_facts(hermes.ask({"profile", "list"}));
    facts.kanban = kanban_counts(hermes.ask({"kanban", "stats", "--json"}));
    // Without consent the audit command is not run at all. With consent it gets audit_limit in
    // place of the limit for ordinary questions.
    facts.security =
        allow_network_security_check
            ? security_audit(hermes.ask_within(
                  {"security", "audit", "--json", "--skip-plugins", "--skip-mcp"}, env.audit_limit))
            : security_audit_not_consented();

    // The count is taken after the last question, otherwise the report would miss commands.
    facts.commands_executed = hermes.commands();
    return found_runtime_report(facts);
}

Result<std::string> inspect_agent_runtime(const AgentRuntimeDoctorRequest& request,
                                          const DoctorEnv& env) {
    return guard_blocking_work(
        "Diagnostic du runtime agentique interrompu: ", [&]() -> Result<std::string> {
            // A runtime that was not detected is still a report, so it comes back as a successful
            // result.
            return declared_json_text(doctor_report_json(
                run_agent_runtime_doctor(request.allow_network_security_check, env)));
        });
}

Result<AgentRuntimeDoctorRequest> AgentRuntimeDoctorRequest::from_value(const json& value) {
    // Unlike the record readers, null is not "absent" here and an empty
    // array is the default request, not a short one.
    AgentRuntimeDoctorRequest request;
    if (value.is_object()) {
        // A missing member keeps the default, and other members are ignored. A null is found, so
        // it goes to the decoder and not to the default.
        const auto it = value.find("allow_network_security_check");
        if (it != value.end()) {
            request.allow_network_security_check = TRY(decode_as<bool>(*it));
        }
        return request;
    }
    if (value.is_array()) {
        // The element is read before the length is checked, as for every
        // record read by position.
        if (!value.empty()) {
            // Reading first decides which error is told: ["x", 1] fails on the type of its first
            // element, while [true, 1] fails with "invalid length 2".
            request.allow_network_security_check = TRY(decode_as<bool>(value[0]));
        }
        if (value.size() > 1) {
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected fewer elements in array");
        }
        return request;
    }
    // Neither object nor array: a bare null or true is refused here too.
    return fail(invalid_type(value, "struct AgentRuntimeDoctorRequest"));
}

} // namespace kelvanor
