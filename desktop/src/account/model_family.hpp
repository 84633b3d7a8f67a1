#pragma once
// The built-in table of model families the model cards describe a model by.
#include <string_view>

namespace kelvanor {

struct ModelFamilyProfile {
    std::string_view family;
    std::string_view strength;
    std::string_view fit;
    std::string_view limit;
};

// The first row whose test matches `label` + " " + `ollama_tag`, lower-cased;
// "Generaliste" when none does.
const ModelFamilyProfile& model_family_profile(std::string_view label, std::string_view ollama_tag);

} // namespace kelvanor
