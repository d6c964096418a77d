/*
 * Answers read queries by turning a selection into SQL and the rows back into JSON in the order of
 * the requested fields. Control enters at queryField, which picks a list, a by-key row or an
 * aggregate; selectObjects checks the fields, has read fetch the rows, then recurses once per
 * relationship field with the distinct parent keys of all its rows. Aggregates run a grouped
 * statement of their own and come back to selectObjects for their nodes. Children find their
 * parents through Key values, whose parts follow the order of the relationship's mapping on both
 * sides. The running count answerRows_ bounds the rows that read may fetch over all its calls.
 */
#include "devserver/executor_run.h"

#include <algorithm>
#include <set>

namespace kv::devserver::execution {

// Reads rows: root reads by where/order/limit/offset/distinct_on; nested reads per parent key,
// with limit and offset per parent, in one statement for every parent.
Rows Run::read(const ReadSpec& spec) {
    Rows out;
    // A nested read without parent keys, as when every parent has a null in its key, has nothing
    // to match. The caller has checked the selection's own fields by then, so a misspelt column is
    // still reported.
    if (spec.via && spec.parentKeys.empty()) return out;
    if (spec.via && spec.parentKeys.size() > 300) {
        // Keep the parameter count of one statement bounded.
        ReadSpec part = spec;
        // 650 keys are read as parts of 300, 300 and 50. The parts can be joined end to end
        // because limit and offset count per parent and a key falls into one part only, so each
        // parent's rows keep their order. Each recursive call has at most 300 keys and does not
        // split again.
        for (size_t i = 0; i < spec.parentKeys.size(); i += 300) {
            part.parentKeys.assign(spec.parentKeys.begin() + long(i),
                                   spec.parentKeys.begin() + long(std::min(spec.parentKeys.size(), i + 300)));
            Rows r = read(part);
            out.rowids.insert(out.rowids.end(), r.rowids.begin(), r.rowids.end());
            out.keys.insert(out.keys.end(), r.keys.begin(), r.keys.end());
            out.values.insert(out.values.end(), r.values.begin(), r.values.end());
        }
        return out;
    }
    const Table& t = *spec.table;
    const Json& args = spec.args;
    std::string a = newAlias();

    std::optional<int64_t> limit, offset;
    argInt(args, "limit", &limit, spec.path);
    argInt(args, "offset", &offset, spec.path);
    std::vector<const Column*> distinct;
    if (args.contains("distinct_on") && !args["distinct_on"].is_null()) {
        // A single name is accepted in place of a list and wrapped, so both forms go through the
        // same check. Only names that are columns of the table get past it, and the SQL is built
        // from the Column found, not from the text of the request.
        Json d = args["distinct_on"].is_array() ? args["distinct_on"] : Json::array({args["distinct_on"]});
        for (const auto& x : d) {
            const Column* c = x.is_string() ? t.column(x.get<std::string>()) : nullptr;
            if (!c) fail("unexpected value " + responseText(x) + " for enum: '" + t.name + "_select_column'", "validation-failed",
                         spec.path + ".args.distinct_on");
            distinct.push_back(c);
        }
    }
    std::vector<OrderKey> order;
    if (args.contains("order_by")) orderKeys(t, a, args["order_by"], order, spec.path + ".args.order_by");

    // The columns on the target's side of the mapping, in mapping order. selectObjects builds the
    // parents' keys from the other side in the same order, and the two are compared part by part,
    // so neither order may change alone.
    std::vector<const Column*> keyCols;
    if (spec.via)
        for (const auto& m : spec.via->mapping) keyCols.push_back(t.column(m.second));

    // The innermost statement renames everything it selects: c for the wanted columns, k for
    // parent keys, d for distinct columns and o for order expressions, each numbered from 0. The
    // statements wrapped around it refer to these names only, so they need neither the table's
    // alias nor its column names.
    Sql inner;
    inner << "SELECT " << a << ".rowid AS __rid";
    for (size_t i = 0; i < spec.columns.size(); ++i) inner << ", " << col(a, *spec.columns[i]) << " AS c" << std::to_string(i);
    for (size_t i = 0; i < keyCols.size(); ++i) inner << ", " << col(a, *keyCols[i]) << " AS k" << std::to_string(i);
    for (size_t i = 0; i < distinct.size(); ++i) inner << ", " << col(a, *distinct[i]) << " AS d" << std::to_string(i);
    for (size_t i = 0; i < order.size(); ++i) {
        // The parameters of an order expression are added right after its text, ahead of those for
        // the filters below. The parameter list must follow the order in which the text is
        // written, so moving one means moving the other.
        inner << ", " << order[i].expr << " AS o" << std::to_string(i);
        inner.params.insert(inner.params.end(), order[i].params.begin(), order[i].params.end());
    }
    // The constant condition lets every filter below start with AND, whichever of them apply.
    inner << " FROM " << quoteIdent(t.name) << " AS " << a << " WHERE 1";
    if (spec.via) parentKeyFilter(inner, spec, a, keyCols);
    if (spec.rowids) {
        inner << " AND " << a << ".rowid IN (";
        for (size_t i = 0; i < spec.rowids->size(); ++i) {
            if (i) inner << ", ";
            inner.bind(SqlValue::integer((*spec.rowids)[i]));
        }
        inner << ")";
    }
    if (args.contains("where") && !args["where"].is_null()) {
        inner << " AND (";
        boolExp(inner, t, a, args["where"], false, spec.path + ".args.where");
        inner << ")";
    }
    // A read that names only the table's peer columns and relationships also sees its peer rows.
    bool peer = spec.peerAllowed && !spec.rowids && !t.rules.peerSelect.is_null();
    // Every column and relationship that the request touches can only turn peer off, never back
    // on. Filters and ordering count as well as the selected fields, because a condition on
    // another column would let the rows returned depend on its value.
    for (const Column* c : spec.columns) peer = peer && peerColumn(t, c->name);
    for (const Column* c : distinct) peer = peer && peerColumn(t, c->name);
    // A null entry stands for an aggregate field, put there by selectObjects, and turns the peer
    // rows off.
    for (const Relationship* r : spec.relationships)
        peer = peer && r && std::find(t.rules.peerRelationships.begin(), t.rules.peerRelationships.end(), r->name) != t.rules.peerRelationships.end();
    if (peer && args.contains("where") && !args["where"].is_null()) peer = peerExpression(t, args["where"]);
    if (peer && args.contains("order_by")) peer = peerOrder(t, args["order_by"]);
    // The rule is added as a condition of its own, next to the where of the request, so a request
    // can narrow the rows it allows but not widen them. For an admin there is no rule and nothing
    // is added; a rule that is JSON null becomes AND 0 and matches no row.
    andRule(inner, t, a, readRule(t, peer));

    // Ends in __rid so that rows equal in all the requested order keys still have a fixed order,
    // which keeps pages stable between requests. The parent keys go first only in the final
    // statement; inside a window that is already partitioned by them they would add nothing.
    auto orderList = [&](bool withKeys) {
        std::string s;
        if (withKeys)
            for (size_t i = 0; i < keyCols.size(); ++i) s += "k" + std::to_string(i) + ", ";
        for (size_t i = 0; i < order.size(); ++i) s += "o" + std::to_string(i) + " " + order[i].direction + ", ";
        return s + "__rid";
    };
    auto keyList = [&] {
        std::string s;
        for (size_t i = 0; i < keyCols.size(); ++i) s += (i ? ", k" : "k") + std::to_string(i);
        return s;
    };

    Sql q = inner;
    // Numbers the rows within each combination of parent key and distinct columns and keeps number
    // 1, the first in the requested order. With one of each, the partition is "k0, d0", so two
    // parents can both keep a row with the same d0. This comes before paging, so limit and offset
    // count the rows that are left.
    if (!distinct.empty()) {
        std::string part = keyList();
        for (size_t i = 0; i < distinct.size(); ++i) part += (part.empty() ? "d" : ", d") + std::to_string(i);
        Sql w;
        w << "SELECT * FROM (SELECT *, ROW_NUMBER() OVER (PARTITION BY " << part << " ORDER BY " << orderList(false)
          << ") AS __dn FROM (";
        w.append(q);
        w << ")) WHERE __dn = 1";
        q = w;
    }
    // Only nested reads page here, per parent key. For a root read the limit and offset go on the
    // final statement, since all its rows form one list.
    if (spec.via && (limit || offset)) q = pageRows(q, keyList(), orderList(false), offset, limit);
    Sql final;
    final << "SELECT __rid";
    for (size_t i = 0; i < spec.columns.size(); ++i) final << ", c" << std::to_string(i);
    for (size_t i = 0; i < keyCols.size(); ++i) final << ", k" << std::to_string(i);
    final << " FROM (";
    final.append(q);
    final << ") ORDER BY " << orderList(true);
    // One row past what the answer may still hold is read, to tell an answer at the bound from
    // one past it.
    const int64_t room = kMaxAnswerRows - answerRows_;
    final << " LIMIT ";
    // With room for 10 more rows, a root limit of 50 becomes 11, and getting 11 rows back is the
    // sign of too many; a limit of 5 stays 5 and cannot trip the check. A nested limit is left out
    // here because it holds per parent and says nothing of the total.
    final.bind(SqlValue::integer(!spec.via && limit ? std::min(*limit, room + 1) : room + 1));
    if (!spec.via && offset) {
        final << " OFFSET ";
        final.bind(SqlValue::integer(*offset));
    }
    auto result = store_.query(final.text, final.params);
    if (int64_t(result.rows.size()) > room)
        fail("the answer would hold more than " + std::to_string(kMaxAnswerRows) +
                 " rows; read fewer at a time (limit and offset)",
             "validation-failed", spec.path);
    // Counted after the check and kept on the run, so nested reads and the parts of a split read
    // all draw on the same bound.
    answerRows_ += int64_t(result.rows.size());
    out.rowids.reserve(result.rows.size());
    // Cuts each row by position, as laid out by the final SELECT: with two columns and one key,
    // cell 0 is the rowid, cells 1 and 2 are the values and cell 3 is the key. A root read has no
    // key columns, so its keys are empty.
    for (auto& row : result.rows) {
        out.rowids.push_back(row[0].i);
        out.values.emplace_back(row.begin() + 1, row.begin() + 1 + long(spec.columns.size()));
        out.keys.emplace_back(row.begin() + 1 + long(spec.columns.size()), row.end());
    }
    return out;
}

// Reads rows of t with the fields of a selection and builds their objects; relationships
// are read in one statement per field for all rows together.
Run::ObjectRows Run::selectObjects(ReadSpec spec, const std::vector<GSelection>& selections) {
    // The spec is taken by value because its columns and relationships are filled in here, from
    // the selection, before read is called. The first pass over the fields checks them and
    // collects what to read; the second fills the objects, so a bad field of this level fails
    // before any of its rows are read.
    const Table& t = *spec.table;
    auto fields = flatten(selections, t.name, 0);
    if (fields.empty()) fail("a selection of '" + t.name + "' is required", "validation-failed", spec.path);
    // Columns to read: the scalar fields and the keys of the relationships.
    std::vector<const Column*> cols;
    // Adds a column once however many fields ask for it, so a column selected under two aliases,
    // or selected and also used as a relationship key, is read a single time.
    auto need = [&](const Column* c) {
        if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
    };
    for (const auto& f : fields) {
        const std::string& n = f.name();
        std::string p = spec.path + "." + f.alias();
        if (n == "__typename") continue;
        if (const Column* c = t.column(n)) {
            // A column the reader may not see is reported in the same way as one that does not
            // exist.
            if (!visibleColumn(t, n)) notFound(n, t.name, p);
            if (!f.sel->selections.empty()) fail("field '" + n + "' of type '" + scalarName(c->type) + "' must not have a selection", "validation-failed", p);
            if (!f.sel->arguments.empty() && c->type != ColumnType::jsonb) fail("field '" + n + "' takes no arguments", "validation-failed", p);
            need(c);
            continue;
        }
        const Relationship* r = relationshipField(t, n);
        if (!r || isAnonymous()) notFound(n, t.name, p);
        // Key columns are read even if the request did not select them. They serve to match
        // children to parents and do not appear in the objects, which hold only the requested
        // fields.
        for (const auto& m : r->mapping) need(t.column(m.first));
        // An aggregate field has no relationship of that exact name and is recorded as null, which
        // makes read leave out peer rows.
        spec.relationships.push_back(t.relationship(n) ? r : nullptr);
    }
    spec.columns = cols;
    Rows rows = read(spec);

    ObjectRows out;
    out.rowids = rows.rowids;
    out.keys = rows.keys;
    const ResponseShape shape = shapeOf(fields);
    // Each object starts with its full set of fields, and the second pass fills them in by slot.
    // The position of a field is thus fixed by the selection and not by the order in which values
    // are assigned.
    out.objects.assign(rows.values.size(), shape.make());
    // The search cannot miss: every column looked up below went through need in the first pass. A
    // new kind of field that reads a column must be added there too, or the index would point past
    // the end of the row.
    auto colIndex = [&](const Column* c) { return size_t(std::find(cols.begin(), cols.end(), c) - cols.begin()); };

    for (size_t fi = 0; fi < fields.size(); ++fi) {
        const Field& f = fields[fi];
        const size_t slot = shape.slot(fi);
        auto field = [&](size_t row) -> Json& { return ResponseShape::at(out.objects[row], slot); };
        checkTime();
        const std::string& n = f.name();
        std::string p = spec.path + "." + f.alias();
        if (n == "__typename") {
            for (size_t i = 0; i < out.objects.size(); ++i) field(i) = t.name;
            continue;
        }
        if (const Column* c = t.column(n)) {
            size_t ci = colIndex(c);
            for (size_t i = 0; i < out.objects.size(); ++i) field(i) = fromSql(*c, rows.values[i][ci]);
            continue;
        }
        bool aggregate = !t.relationship(n);
        const Relationship& r = *relationshipField(t, n);
        const Table& target = *schema_.table(r.target);
        // The parent key of each row, and the distinct keys to read.
        std::vector<Key> rowKeys(out.objects.size());
        // Rows often share a parent key, so each key is read once: parents with keys 7, 7 and 9
        // lead to a read for 7 and 9. A key with a null part is not read, but it stays in rowKeys,
        // where the lookup finds nothing and the row gets an empty list, a null or the aggregate
        // of no rows.
        std::set<Key> distinctKeys;
        for (size_t i = 0; i < out.objects.size(); ++i) {
            Key k;
            bool hasNull = false;
            for (const auto& m : r.mapping) {
                k.push_back(rows.values[i][colIndex(t.column(m.first))]);
                hasNull = hasNull || k.back().isNull();
            }
            if (!hasNull) distinctKeys.insert(k);
            rowKeys[i] = std::move(k);
        }
        ReadSpec sub;
        sub.table = &target;
        sub.args = arguments(*f.sel);
        sub.via = &r;
        sub.parent = &t;
        sub.parentKeys.assign(distinctKeys.begin(), distinctKeys.end());
        sub.path = p;
        // The target's own read rule decides here, so a table the reader may not read at all is
        // reported as an unknown field of its parent.
        if (!canSelect(target)) notFound(n, t.name, p);
        if (aggregate) {
            checkArgs(sub.args, {"where", "order_by", "limit", "offset", "distinct_on"}, n, p);
            auto groups = aggregateGroups(sub, f.sel->selections);
            for (size_t i = 0; i < out.objects.size(); ++i) {
                auto g = groups.find(rowKeys[i]);
                // A parent without a group takes the entry under the empty key, which
                // aggregateGroups always provides.
                field(i) = g != groups.end() ? g->second : groups[Key{}];
            }
        } else {
            if (r.isArray) checkArgs(sub.args, {"where", "order_by", "limit", "offset", "distinct_on"}, n, p);
            else checkArgs(sub.args, {}, n, p);
            if (f.sel->selections.empty()) fail("field '" + n + "' of type '" + target.name + "' must have a selection", "validation-failed", p);
            ObjectRows children = selectObjects(sub, f.sel->selections);
            std::map<Key, std::vector<size_t>> byKey;
            // Children are added in the order they were read, so each parent's list keeps the
            // requested order without sorting again.
            for (size_t i = 0; i < children.objects.size(); ++i) byKey[children.keys[i]].push_back(i);
            for (size_t i = 0; i < out.objects.size(); ++i) {
                auto it = byKey.find(rowKeys[i]);
                // Children are copied, not moved, because several parents may share one key and
                // each needs its own copy. An object relationship takes the first match, or null
                // when there is none.
                if (r.isArray) {
                    Json list = Json::array();
                    if (it != byKey.end())
                        for (size_t ci : it->second) list.push_back(children.objects[ci]);
                    field(i) = std::move(list);
                } else {
                    field(i) = it != byKey.end() ? children.objects[it->second.front()] : Json(nullptr);
                }
            }
        }
    }
    return out;
}

// A relationship field, or "<array relationship>_aggregate".
const Relationship* Run::relationshipField(const Table& t, const std::string& n) const {
    // An exact name wins over the suffix. Otherwise "posts_aggregate" is looked up as "posts" and
    // accepted only if that is an array relationship; the bare suffix, with nothing before it, is
    // refused by the length check.
    if (const Relationship* r = t.relationship(n)) return r;
    const std::string suffix = "_aggregate";
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const Relationship* r = t.relationship(n.substr(0, n.size() - suffix.size()));
        if (r && r->isArray) return r;
    }
    return nullptr;
}

// Aggregates of t per parent key (root reads: under the empty key). Groups without rows
// get the aggregate of no rows; the empty key always holds that.
std::map<Key, Json> Run::aggregateGroups(ReadSpec spec, const std::vector<GSelection>& selections) {
    const Table& t = *spec.table;
    std::string typeName = t.name + "_aggregate";
    auto fields = flatten(selections, typeName, 0);
    if (fields.empty()) fail("a selection of '" + typeName + "' is required", "validation-failed", spec.path);

    std::vector<const Column*> cols;
    // Returns the column's index, which becomes its name in the SQL: the first column asked for is
    // c0, and a sum and a max over it both use c0. This holds because aggregateSql numbers
    // spec.columns in the same order.
    auto need = [&](const Column* c) {
        auto it = std::find(cols.begin(), cols.end(), c);
        if (it != cols.end()) return size_t(it - cols.begin());
        cols.push_back(c);
        return cols.size() - 1;
    };
    std::vector<AggExpr> exprs;
    // Output template: for each aggregate field, the tree of aliases to expression indexes.
    struct Slot { std::string alias; int expr = -1; std::string typeName; std::vector<Slot> children; };
    std::vector<Slot> aggSlots;
    const GSelection* aggregateSel = nullptr;
    for (const auto& f : fields) {
        std::string p = spec.path + "." + f.alias();
        if (f.name() == "__typename" || f.name() == "nodes") continue;
        if (f.name() != "aggregate") notFound(f.name(), typeName, p);
        aggregateSel = f.sel;
        Slot top{f.alias(), -1, t.name + "_aggregate_fields", {}};
        for (const auto& af : flatten(f.sel->selections, top.typeName, 0)) {
            std::string ap = p + "." + af.alias();
            if (af.name() == "__typename") {
                top.children.push_back({af.alias(), -2, top.typeName, {}});
            } else if (af.name() == "count") {
                Json a = arguments(*af.sel);
                checkArgs(a, {"columns", "distinct"}, "count", ap);
                bool dist = a.contains("distinct") && a["distinct"].is_boolean() && a["distinct"].get<bool>();
                std::vector<const Column*> cc;
                if (a.contains("columns") && !a["columns"].is_null()) {
                    Json list = a["columns"].is_array() ? a["columns"] : Json::array({a["columns"]});
                    for (const auto& x : list) {
                        const Column* c = x.is_string() ? t.column(x.get<std::string>()) : nullptr;
                        if (!c) fail("unexpected value " + responseText(x) + " for enum: '" + t.name + "_select_column'", "validation-failed", ap);
                        cc.push_back(c);
                    }
                }
                std::string e;
                // Without columns every row counts; with one, the rows where it is not null.
                // Several columns count the rows where none of them is null: two give SUM(CASE
                // WHEN c0 IS NOT NULL AND c1 IS NOT NULL THEN 1 ELSE 0 END).
                if (cc.empty()) e = "COUNT(*)";
                else if (cc.size() == 1) e = std::string("COUNT(") + (dist ? "DISTINCT " : "") + "c" + std::to_string(need(cc[0])) + ")";
                else {
                    if (dist) fail("a distinct count takes one column", "validation-failed", ap);
                    e = "SUM(CASE WHEN ";
                    for (size_t i = 0; i < cc.size(); ++i) e += (i ? " AND c" : "c") + std::to_string(need(cc[i])) + " IS NOT NULL";
                    e += " THEN 1 ELSE 0 END)";
                }
                exprs.push_back({e, nullptr});
                top.children.push_back({af.alias(), int(exprs.size() - 1), {}, {}});
            } else if (af.name() == "sum" || af.name() == "avg" || af.name() == "max" || af.name() == "min") {
                std::string fn = af.name();
                std::string sub = t.name + "_" + fn + "_fields";
                Slot s{af.alias(), -1, sub, {}};
                if (af.sel->selections.empty()) fail("field '" + fn + "' must have a selection", "validation-failed", ap);
                for (const auto& cf : flatten(af.sel->selections, sub, 0)) {
                    if (cf.name() == "__typename") {
                        s.children.push_back({cf.alias(), -2, sub, {}});
                        continue;
                    }
                    const Column* c = t.column(cf.name());
                    // All four functions take numeric columns; max and min also take text and
                    // dates, which have an order but no sum or average.
                    bool ok = c && (isNumericType(c->type) ||
                                    ((fn == "max" || fn == "min") && (c->type == ColumnType::text || c->type == ColumnType::timestamptz || c->type == ColumnType::date)));
                    if (!ok) notFound(cf.name(), sub, ap + "." + cf.alias());
                    std::string up = fn == "sum" ? "SUM" : fn == "avg" ? "AVG" : fn == "max" ? "MAX" : "MIN";
                    // The column is kept with the expression so that its result can be converted
                    // by the column's type. An average is flagged because it may be a fraction
                    // even over an integer column, and is then returned as a double.
                    exprs.push_back({up + "(c" + std::to_string(need(c)) + ")", c, fn == "avg"});
                    s.children.push_back({cf.alias(), int(exprs.size() - 1), {}, {}});
                }
                top.children.push_back(std::move(s));
            } else {
                notFound(af.name(), top.typeName, ap);
            }
        }
        aggSlots.push_back(std::move(top));
    }
    (void)aggregateSel;

    // Rows of each group, through the same read as a list (limit and offset apply).
    std::map<Key, std::vector<std::vector<SqlValue>>> results;
    std::vector<Key> keysOfRows;
    // With only nodes or __typename selected there is nothing to compute, so no statement is run
    // and every group falls back to the empty key.
    if (!exprs.empty()) {
        spec.columns = cols;
        Sql q = aggregateSql(spec, exprs);
        auto r = store_.query(q.text, q.params);
        size_t nk = spec.via ? spec.via->mapping.size() : 0;
        for (auto& row : r.rows) {
            // aggregateSql puts the parent keys first, so the first nk cells form the key and the
            // rest line up with exprs. At the root nk is 0 and the single row lands under the
            // empty key.
            Key k(row.begin(), row.begin() + long(nk));
            results[k].emplace_back(row.begin() + long(nk), row.end());
        }
    }
    // Each slot's children in response order, built in time linear in their keys.
    auto childShape = [](const Slot& slot) {
        std::vector<std::string> keys;
        keys.reserve(slot.children.size());
        for (const auto& c : slot.children) keys.push_back(c.alias);
        return ResponseShape(keys);
    };
    std::vector<ResponseShape> topShapes;
    std::vector<std::vector<std::optional<ResponseShape>>> innerShapes;
    for (const auto& top : aggSlots) {
        topShapes.push_back(childShape(top));
        innerShapes.emplace_back();
        for (const auto& s : top.children)
            innerShapes.back().push_back(s.expr == -1 ? std::optional<ResponseShape>(childShape(s)) : std::nullopt);
    }
    // The value of each aggregate field, in the order of aggSlots.
    auto buildAggregate = [&](const std::vector<SqlValue>* vals) {
        std::vector<Json> values;
        values.reserve(aggSlots.size());
        for (size_t ti = 0; ti < aggSlots.size(); ++ti) {
            const Slot& top = aggSlots[ti];
            Json a = topShapes[ti].make();
            for (size_t si = 0; si < top.children.size(); ++si) {
                const Slot& s = top.children[si];
                Json& out = ResponseShape::at(a, topShapes[ti].slot(si));
                if (s.expr == -2) {
                    out = s.typeName;
                } else if (s.expr >= 0) {
                    out = vals ? Json((*vals)[size_t(s.expr)].i) : Json(0);
                } else {
                    const ResponseShape& shape = *innerShapes[ti][si];
                    Json inner = shape.make();
                    for (size_t ci = 0; ci < s.children.size(); ++ci) {
                        const Slot& c = s.children[ci];
                        Json& value = ResponseShape::at(inner, shape.slot(ci));
                        if (c.expr == -2) {
                            value = c.typeName;
                            continue;
                        }
                        const AggExpr& e = exprs[size_t(c.expr)];
                        const SqlValue v = vals ? (*vals)[size_t(c.expr)] : SqlValue::null();
                        if (v.isNull()) value = nullptr;
                        else if (e.isAvg) value = v.kind == SqlValue::Kind::integer ? double(v.i) : v.d;
                        else value = fromSql(*e.column, v);
                    }
                    out = std::move(inner);
                }
            }
            values.push_back(std::move(a));
        }
        return values;
    };

    std::map<Key, std::vector<Json>> out;
    for (auto& [k, rowsOfKey] : results) out[k] = buildAggregate(&rowsOfKey.front());
    if (!spec.via) out[Key{}] = results.count(Key{}) ? buildAggregate(&results[Key{}].front()) : buildAggregate(nullptr);
    else out[Key{}] = buildAggregate(nullptr);
    // nodes and __typename, in field order.
    bool wantsNodes = false;
    for (const auto& f : fields) wantsNodes = wantsNodes || f.name() == "nodes";
    std::map<Key, Json> nodes;
    Json emptyList = Json::array();
    if (wantsNodes) {
        const GSelection* nodesSel = nullptr;
        for (const auto& f : fields)
            if (f.name() == "nodes") nodesSel = f.sel;
        ReadSpec ns = spec;
        ns.path = spec.path + ".nodes";
        // The aggregate statement applies the plain select rule without peer rows. Leaving them
        // out here too keeps nodes to the same rows that the counts are taken from.
        ns.peerAllowed = false;
        ObjectRows objs = selectObjects(ns, nodesSel->selections);
        for (size_t i = 0; i < objs.objects.size(); ++i) {
            auto& list = nodes[objs.keys[i]];
            if (list.is_null()) list = Json::array();
            list.push_back(std::move(objs.objects[i]));
        }
    }
    std::map<Key, Json> final;
    // A key may occur only in nodes, when no expression was computed, so the keys of both maps are
    // joined. The empty key is always among them, and the callers rely on finding it in the
    // result.
    std::set<Key> allKeys;
    for (auto& [k, v] : out) allKeys.insert(k);
    for (auto& [k, v] : nodes) allKeys.insert(k);
    const ResponseShape shape = shapeOf(fields);
    for (const Key& k : allKeys) {
        Json o = shape.make();
        const std::vector<Json>& agg = out.count(k) ? out[k] : out[Key{}];
        // Moves on only at aggregate fields. aggSlots was filled by walking the same fields in the
        // same order, so the n-th aggregate field takes the n-th value.
        size_t nextAggregate = 0;
        for (size_t fi = 0; fi < fields.size(); ++fi) {
            const Field& f = fields[fi];
            Json& value = ResponseShape::at(o, shape.slot(fi));
            if (f.name() == "__typename") value = typeName;
            else if (f.name() == "nodes") value = nodes.count(k) ? nodes[k] : emptyList;
            else value = agg[nextAggregate++];
        }
        final[k] = std::move(o);
    }
    return final;
}

// Builds the statement in layers: filtered rows, then paging, then the expressions over what is
// left. The result has the parent keys first and one cell per expression after them, which is how
// aggregateGroups cuts the rows apart.
Sql Run::aggregateSql(const ReadSpec& spec, const std::vector<AggExpr>& exprs) {
    // The filtered rows as a list read would give them, then grouped by parent key.
    const Table& t = *spec.table;
    std::string a = newAlias();
    const Json& args = spec.args;
    std::optional<int64_t> limit, offset;
    argInt(args, "limit", &limit, spec.path);
    argInt(args, "offset", &offset, spec.path);
    std::vector<OrderKey> order;
    if (args.contains("order_by")) orderKeys(t, a, args["order_by"], order, spec.path + ".args.order_by");
    std::vector<const Column*> keyCols;
    if (spec.via)
        for (const auto& m : spec.via->mapping) keyCols.push_back(t.column(m.second));
    // The argument is let through by the callers' checkArgs and refused here, so the error says
    // that it is not supported instead of unknown. An aggregate that selects only nodes does not
    // get here.
    if (args.contains("distinct_on") && !args["distinct_on"].is_null())
        fail("distinct_on is not supported in aggregates", "not-supported", spec.path + ".args.distinct_on");

    Sql inner;
    inner << "SELECT " << a << ".rowid AS __rid";
    for (size_t i = 0; i < spec.columns.size(); ++i) inner << ", " << col(a, *spec.columns[i]) << " AS c" << std::to_string(i);
    for (size_t i = 0; i < keyCols.size(); ++i) inner << ", " << col(a, *keyCols[i]) << " AS k" << std::to_string(i);
    for (size_t i = 0; i < order.size(); ++i) {
        inner << ", " << order[i].expr << " AS o" << std::to_string(i);
        inner.params.insert(inner.params.end(), order[i].params.begin(), order[i].params.end());
    }
    inner << " FROM " << quoteIdent(t.name) << " AS " << a << " WHERE 1";
    if (spec.via) parentKeyFilter(inner, spec, a, keyCols);
    if (args.contains("where") && !args["where"].is_null()) {
        inner << " AND (";
        boolExp(inner, t, a, args["where"], false, spec.path + ".args.where");
        inner << ")";
    }
    andRule(inner, t, a, selectRule(t));
    std::string keyList;
    for (size_t i = 0; i < keyCols.size(); ++i) keyList += (i ? ", k" : "k") + std::to_string(i);
    std::string orderList;
    for (size_t i = 0; i < order.size(); ++i) orderList += "o" + std::to_string(i) + " " + order[i].direction + ", ";
    orderList += "__rid";

    Sql q = inner;
    // Paging comes before aggregating, so a count over five matching rows with a limit of 2 is 2.
    // In a nested read the limit holds per parent. The order matters only here, since it decides
    // which rows fall within the page.
    if (limit || offset) q = pageRows(q, keyList, orderList, offset, limit);
    Sql out;
    out << "SELECT ";
    if (!keyList.empty()) out << keyList << ", ";
    for (size_t i = 0; i < exprs.size(); ++i) out << (i ? ", " : "") << exprs[i].sql;
    out << " FROM (";
    out.append(q);
    out << ")";
    // Without parent keys there is no GROUP BY, and SQL then returns exactly one row even if
    // nothing matched.
    if (!keyList.empty()) out << " GROUP BY " << keyList;
    return out;
}

// Tries the two special fields first, then a table of exactly this name, then the suffixes. A
// table whose own name ends in a suffix is therefore read as a list, and a suffixed name without a
// matching table falls through to the errors at the end.
Json Run::queryField(const Field& f, const std::string& path) {
    const std::string& n = f.name();
    Json args = arguments(*f.sel);
    if (n == "get_invitation_preview") return invitationPreview(f, args, path);
    if (n == "check_device_serial") return deviceSerialStatus(f, args, path);
    if (const Table* t = schema_.table(n)) {
        // An anonymous reader is told to sign in where the table has no anonymous rule; a
        // signed-in one who may not read the table gets the error for an unknown field.
        if (isAnonymous() && t->rules.anonymousSelect.is_null()) requireSignedIn(n, path);
        if (!canSelect(*t)) notFound(n, "query_root", path);
        checkArgs(args, {"where", "order_by", "limit", "offset", "distinct_on"}, n, path);
        if (f.sel->selections.empty()) fail("field '" + n + "' must have a selection", "validation-failed", path);
        ReadSpec spec;
        spec.table = t;
        spec.args = args;
        spec.path = path;
        Json list = Json::array();
        for (auto& o : selectObjects(spec, f.sel->selections).objects) list.push_back(std::move(o));
        return list;
    }
    if (endsWith(n, "_by_pk")) {
        if (const Table* t = schema_.table(n.substr(0, n.size() - 6))) {
            requireSignedIn(n, path);
            if (!canSelect(*t)) notFound(n, "query_root", path);
            ReadSpec spec;
            spec.table = t;
            // The key arguments become an ordinary where, so the row is still subject to the
            // table's read rule. A row that exists but is not readable gives null, the same as one
            // that does not exist.
            spec.args = Json::object({{"where", pkWhere(*t, args, path)}});
            spec.path = path;
            if (f.sel->selections.empty()) fail("field '" + n + "' must have a selection", "validation-failed", path);
            auto rows = selectObjects(spec, f.sel->selections);
            return rows.objects.empty() ? Json(nullptr) : rows.objects.front();
        }
    }
    if (endsWith(n, "_aggregate")) {
        if (const Table* t = schema_.table(n.substr(0, n.size() - 10))) {
            requireSignedIn(n, path);
            if (!canSelect(*t)) notFound(n, "query_root", path);
            checkArgs(args, {"where", "order_by", "limit", "offset", "distinct_on"}, n, path);
            ReadSpec spec;
            spec.table = t;
            spec.args = args;
            spec.path = path;
            auto groups = aggregateGroups(spec, f.sel->selections);
            return groups[Key{}];
        }
    }
    // An anonymous reader gets the sign-in error for an unknown name too, so the answer does not
    // tell which names exist.
    if (isAnonymous()) requireSignedIn(n, path);
    notFound(n, "query_root", path);
}

// The where of a by-primary-key field from its key arguments.
Json Run::pkWhere(const Table& t, const Json& args, const std::string& path) {
    Json where = Json::object();
    // Unknown arguments are refused first, then every key column must be given and not null. For a
    // key of a and b with values 1 and 2 the result is {"a": {"_eq": 1}, "b": {"_eq": 2}}.
    for (auto it = args.begin(); it != args.end(); ++it)
        if (std::find(t.primaryKey.begin(), t.primaryKey.end(), it.key()) == t.primaryKey.end())
            fail("'" + t.name + "_by_pk' has no argument named '" + it.key() + "'", "validation-failed", path);
    for (const auto& k : t.primaryKey) {
        if (!args.contains(k) || args[k].is_null())
            fail("missing required field '" + k + "' of the primary key of '" + t.name + "'", "validation-failed", path);
        // Checked now so that a malformed key fails like a value would.
        toSql(*t.column(k), args[k], path + ".args." + k);
        where[k] = Json::object({{"_eq", args[k]}});
    }
    return where;
}

} // namespace kv::devserver::execution
