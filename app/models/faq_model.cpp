/*
 * Converts FAQ questions and their answers between JSON rows and objects, and gives both a hash
 * and a readable text. A question reads its answers by handing each element to
 * FaqAnswerModel::fromMap. toJson is the text form of toMap in both classes.
 */
#include "app/models/faq_model.h"

#include "app/models/record_support.h"

namespace kv {

FaqAnswerModel FaqAnswerModel::fromMap(const Json& row) {
    // Filled by position: the four members share one type, so reordering them in the class would
    // swap values without a compile error.
    return {row::optString(row, "id"), row::optString(row, "name"), row::optString(row, "answer"),
            row::optString(row, "question_id")};
}

Json FaqAnswerModel::toMap() const {
    Json j = Json::object();
    j["id"] = row::opt(id);
    j["name"] = row::opt(name);
    j["answer"] = row::opt(answer);
    j["question_id"] = row::opt(question_id);
    return j;
}

QString FaqAnswerModel::toJson() const { return jsonText(toMap()); }
// Lists the same fields as the defaulted operator==, so equal answers hash alike. A new field must
// be added here, in fromMap, toMap and toString by hand; only the comparison picks it up itself.
size_t FaqAnswerModel::hashCode() const { return rec::hashAll(id, name, answer, question_id); }

QString FaqAnswerModel::toString() const {
    return rec::FieldText("FaqAnswerModel")
        .add("id", id)
        .add("name", name)
        .add("answer", answer)
        .add("question_id", question_id)
        .str();
}

FaqModel FaqModel::fromMap(const Json& row) {
    FaqModel f;
    f.id = row::optString(row, "id");
    f.name = row::optString(row, "name");
    f.question = row::optString(row, "question");
    f.category = row::optString(row, "category");
    f.answers = rec::optList<FaqAnswerModel>(row, "answers", FaqAnswerModel::fromMap);
    return f;
}

Json FaqModel::toMap() const {
    Json j = Json::object();
    j["id"] = row::opt(id);
    j["name"] = row::opt(name);
    j["question"] = row::opt(question);
    j["category"] = row::opt(category);
    j["answers"] = rec::listOrNull(answers);
    return j;
}

QString FaqModel::toJson() const { return jsonText(toMap()); }
size_t FaqModel::hashCode() const { return rec::hashAll(id, name, question, category, answers); }

QString FaqModel::toString() const {
    return rec::FieldText("FaqModel")
        .add("id", id)
        .add("name", name)
        .add("question", question)
        .add("category", category)
        .add("answers", answers)
        .str();
}

} // namespace kv
