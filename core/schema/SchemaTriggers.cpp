#include "SchemaTriggers.h"

#include "SchemaCatalogue.h"

namespace {

// Both triggers run their statements with the schema's own search path, so a
// session of another search path still reaches the right tables.
QString functionHeader(const QString &schema, const QString &function)
{
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1.%2() RETURNS trigger LANGUAGE plpgsql"
                          " SET search_path = %1, dbkbl AS $body$\n")
        .arg(schema, function);
}

QStringList prMaster(const QString &s)
{
    // Runs for a delete, and for an update that changed the project key (no
    // updated row keeps a key of the rows before).
    return {
        functionHeader(s, QStringLiteral("tr_pr_master")) + QStringLiteral(
            "BEGIN\n"
            "  IF TG_OP = 'UPDATE' THEN\n"
            "    IF EXISTS (SELECT 1 FROM inserted a JOIN deleted b ON a.Pr = b.Pr) THEN\n"
            "      RETURN NULL;\n"
            "    END IF;\n"
            "  END IF;\n"
            "  IF EXISTS (SELECT a.Pr FROM Tpr a JOIN deleted b ON a.Pr = b.Pr) THEN\n"
            "    RAISE EXCEPTION 'NUK_SHOW_MSG Project have Sub Projects';\n"
            "  END IF;\n"
            "  IF EXISTS (SELECT a.Pr FROM Hm a JOIN deleted b ON a.Pr = b.Pr) THEN\n"
            "    RAISE EXCEPTION 'NUK_SHOW_MSG Project have invoices';\n"
            "  END IF;\n"
            "  IF EXISTS (SELECT a.Pr FROM Zudevu a JOIN deleted b ON a.Pr = b.Pr) THEN\n"
            "    RAISE EXCEPTION 'NUK_SHOW_MSG Project have invoices';\n"
            "  END IF;\n"
            "  RETURN NULL;\n"
            "END $body$"),
        QStringLiteral("CREATE TRIGGER TR_Pr_Master AFTER UPDATE ON %1.Pr"
                       " REFERENCING NEW TABLE AS inserted OLD TABLE AS deleted"
                       " FOR EACH STATEMENT EXECUTE FUNCTION %1.tr_pr_master()").arg(s),
        QStringLiteral("CREATE TRIGGER TR_Pr_Master_Delete AFTER DELETE ON %1.Pr"
                       " REFERENCING OLD TABLE AS deleted"
                       " FOR EACH STATEMENT EXECUTE FUNCTION %1.tr_pr_master()").arg(s),
    };
}

QStringList spkUpdates(const QString &s)
{
    // Keeps, per supplier, only rows not older than the newest row inserted.
    return {
        functionHeader(s, QStringLiteral("tr_spkupdates_insert")) + QStringLiteral(
            "BEGIN\n"
            "  DELETE FROM SpkUpdates USING inserted\n"
            "   WHERE SpkUpdates.Spk = inserted.Spk AND SpkUpdates.Tar < inserted.Tar;\n"
            "  RETURN NULL;\n"
            "END $body$"),
        QStringLiteral("CREATE TRIGGER TR_SpkUpdates_Insert AFTER INSERT ON %1.SpkUpdates"
                       " REFERENCING NEW TABLE AS inserted"
                       " FOR EACH STATEMENT EXECUTE FUNCTION %1.tr_spkupdates_insert()").arg(s),
    };
}

QStringList zudevuOnDelete(const QString &s)
{
    static const char *const columns =
        "Ord,Pr,ItemNuk,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Kam,RemAtar,TarNidrash,TarOrderAtar,Spk,"
        "ItemSpk,ItemSpkTeur,ItemSpkYm,Mash,Fac,Prc,TarHaspaka,Rem,TarOrder,SpkOrder,Meushar,LastPrc,FacSpkToNuk,"
        "TarEishur,OrderedBy,MeusharBy,HufakBy,IgnoreHoz,Dahuf,MiztaberHuzman,LastTarOrderAtar,Heder,Degem,"
        "TarKishur,NidrashBy";
    // The statement's own clock, not the transaction's start: the log is
    // keyed by the time, and one transaction may delete the same order twice.
    return {
        functionHeader(s, QStringLiteral("zudevu_ondelete")) + QStringLiteral(
            "BEGIN\n"
            "  IF COALESCE(current_setting('nuk.do_trigger', true), '') <> '1' THEN\n"
            "    RETURN NULL;\n"
            "  END IF;\n"
            "  INSERT INTO Zudevu_Deleted_Log (DeletedTime,%1,DeletedBy)\n"
            "  SELECT CAST(clock_timestamp() AS timestamp),%1,current_setting('nuk.user_name', true) FROM deleted;\n"
            "  RETURN NULL;\n"
            "END $body$").arg(QLatin1String(columns)),
        QStringLiteral("CREATE TRIGGER Zudevu_OnDelete AFTER DELETE ON %1.Zudevu"
                       " REFERENCING OLD TABLE AS deleted"
                       " FOR EACH STATEMENT EXECUTE FUNCTION %1.zudevu_ondelete()").arg(s),
    };
}

// The function of a stamp trigger: the acting user and the time into the
// rows just written. The stamp's own update must not stamp again (the
// original server does not fire a trigger from itself).
QString stampFunction(const QString &s, const QString &function, const QString &table, const QString &userColumn,
                      const QString &timeColumn, const QString &keyCondition)
{
    return functionHeader(s, function) + QStringLiteral(
        "BEGIN\n"
        "  IF pg_trigger_depth() > 1 OR COALESCE(current_setting('nuk.do_trigger', true), '') <> '1' THEN\n"
        "    RETURN NULL;\n"
        "  END IF;\n"
        "  UPDATE %1 SET %2 = current_setting('nuk.user_name', true), %3 = LOCALTIMESTAMP\n"
        "    FROM inserted WHERE %4;\n"
        "  RETURN NULL;\n"
        "END $body$").arg(table, userColumn, timeColumn, keyCondition);
}

QStringList priceStamp(const QString &s, const QString &table, const QString &keyCondition)
{
    const QString function = table.toLower() + QStringLiteral("_onupdatenew");
    return {
        stampFunction(s, function, table, QStringLiteral("UserUpdated"), QStringLiteral("TimeUpdated"), keyCondition),
        QStringLiteral("CREATE TRIGGER %2_OnUpdateNew AFTER INSERT ON %1.%2"
                       " REFERENCING NEW TABLE AS inserted"
                       " FOR EACH STATEMENT EXECUTE FUNCTION %1.%3()").arg(s, table, function),
        QStringLiteral("CREATE TRIGGER %2_OnUpdateNew_Update AFTER UPDATE ON %1.%2"
                       " REFERENCING NEW TABLE AS inserted"
                       " FOR EACH STATEMENT EXECUTE FUNCTION %1.%3()").arg(s, table, function),
    };
}

// The bill-of-quantities row stamps: who inserted or last updated an item,
// and when. One trigger per event, each stamping its own pair of columns
// into the row as it is written (a second write of every row would fire the
// item's update triggers again: an import or an approval in bulk paid for
// each row twice). Rows written from another trigger (the level codes'
// mend, an upkeep) are not stamped, as the original server's stamp did not
// fire from itself.
QStringList itemStamp(const QString &s, const QString &trigger, const QString &event, const QString &userColumn,
                      const QString &timeColumn, const QString &when = {})
{
    const QString function = trigger.toLower();
    return {
        functionHeader(s, function) + QStringLiteral(
            "BEGIN\n"
            "  IF pg_trigger_depth() > 1 OR COALESCE(current_setting('nuk.do_trigger', true), '') <> '1' THEN\n"
            "    RETURN NEW;\n"
            "  END IF;\n"
            "  NEW.%1 := current_setting('nuk.user_name', true);\n"
            "  NEW.%2 := LOCALTIMESTAMP;\n"
            "  RETURN NEW;\n"
            "END $body$").arg(userColumn, timeColumn),
        QStringLiteral("CREATE TRIGGER %2 BEFORE %3 ON %1.ctKK FOR EACH ROW%5 EXECUTE FUNCTION %1.%4()")
            .arg(s, trigger, event, function, when),
    };
}

// The type an item keeps a stamp's time in, as the stamp rounds it.
QString itemStampTimeType(const QString &timeColumn)
{
    const TTableSpec *items = FindCatalogueTable(QStringLiteral("ctKK"));
    const TColumnSpec *time = items ? FindCatalogueColumn(*items, timeColumn) : nullptr;
    return time ? QString::fromLatin1(time->type) : QStringLiteral("timestamp(3)");
}

// A stamp is called only for a row that does not already carry it: a row
// written with the acting user and this transaction's time (ItemUpdateStamps,
// ItemInsertStamps) is just what the stamp would leave, and a bulk write
// saves a call per row. Written as the server prints it, so the upgrade
// finds the trigger current.
QString itemStampDue(const QString &userColumn, const QString &timeColumn)
{
    return QStringLiteral(" WHEN ((((new.%1)::text IS DISTINCT FROM current_setting('nuk.user_name'::text, true))"
                          " OR (new.%2 IS DISTINCT FROM (LOCALTIMESTAMP)::%3 without time zone)))")
        .arg(userColumn.toLower(), timeColumn.toLower(), itemStampTimeType(timeColumn));
}

// The stamp's two values as the stamp writes them, for a statement run by
// the user (not from a trigger): none where no stamp is asked.
QString itemStampValues()
{
    const QString due = QStringLiteral("COALESCE(current_setting('nuk.do_trigger', true), '') = '1'");
    return QStringLiteral("CASE WHEN %1 THEN current_setting('nuk.user_name', true) END,CASE WHEN %1 THEN LOCALTIMESTAMP END")
        .arg(due);
}

// The item's level codes, exactly as the level joins cut them from Sa with
// the widths of the item's contract version (none without that version).
QString levelCuts(const QString &sa)
{
    return ItemLevelCodes(sa, ItemLevelWidths());
}

// The columns of ctKK whose update may change what the database keeps of an
// item: its key, its level codes and what its figures are computed from.
// The upkeep of every kept figure (the codes, ctKKTot, ctDivTot) reads only
// these; an update that sets none of them (an approval, a description)
// leaves it all as it was.
const char *const kWatchedItemColumns = "Pr,Tpr,Num,Sa,Prc,DoSikum,DoHan,SaMivne,SaPrk,SaTatPrk";

// Whether the update at hand sets a watched column, told by two statement
// triggers before it: the first marks every update unwatched, the second
// (fired after it, by name, and only for an update that sets a watched
// column) clears the mark. The mark is kept per trigger depth, so an update
// run from an upkeep in the middle of another one keeps its own.
QStringList itemUpdateMarks(const QString &s)
{
    const QString create = QStringLiteral("CREATE TRIGGER %2 BEFORE UPDATE%3 ON %1.ctKK"
                                          " FOR EACH STATEMENT EXECUTE FUNCTION %1.ctkk_unwatched('%4')");
    return {
        functionHeader(s, QStringLiteral("ctkk_unwatched")) + QStringLiteral(
            "BEGIN\n"
            "  PERFORM set_config('nuk.ctkk_unwatched_' || pg_trigger_depth(), TG_ARGV[0], true);\n"
            "  RETURN NULL;\n"
            "END $body$"),
        create.arg(s, QStringLiteral("ctKK_Changes"), QString(), QStringLiteral("1")),
        create.arg(s, QStringLiteral("ctKK_Changes_Watched"), QStringLiteral(" OF ") + QLatin1String(kWatchedItemColumns),
                   QString()),
    };
}

// The rows of ctKK a statement wrote get their codes cut when these differ
// (codes written by hand are cut again), all at once after the statement:
// a contract version copied with its items (every code already right)
// costs one pass over the rows written. The rows to mend are written again
// from the trigger, which stamps no item.
QStringList itemLevelCodes(const QString &s)
{
    const QString create = QStringLiteral("CREATE TRIGGER %2 AFTER %3 ON %1.ctKK REFERENCING NEW TABLE AS inserted"
                                          " FOR EACH STATEMENT EXECUTE FUNCTION %1.ctkk_levelcodes()");
    const QStringList codes{
        functionHeader(s, QStringLiteral("ctkk_levelcodes")) + QStringLiteral(
            "BEGIN\n"
            "  IF %2 THEN\n"
            "    RETURN NULL;\n"
            "  END IF;\n"
            "  IF EXISTS (SELECT 1 FROM inserted i LEFT JOIN Tpr t ON (t.Pr = i.Pr AND t.Tpr = i.Tpr AND t.Num = i.Num)\n"
            "             WHERE (i.SaMivne, i.SaPrk, i.SaTatPrk) IS DISTINCT FROM (%1)) THEN\n"
            "    UPDATE ctKK k SET SaMivne = c.SaMivne, SaPrk = c.SaPrk, SaTatPrk = c.SaTatPrk\n"
            "      FROM (SELECT i.Pr, i.Tpr, i.Num, i.Sa, %1 FROM inserted i\n"
            "            LEFT JOIN Tpr t ON (t.Pr = i.Pr AND t.Tpr = i.Tpr AND t.Num = i.Num)) c (Pr, Tpr, Num, Sa, SaMivne, SaPrk, SaTatPrk)\n"
            "     WHERE k.Pr = c.Pr AND k.Tpr = c.Tpr AND k.Num = c.Num AND k.Sa = c.Sa\n"
            "       AND (k.SaMivne, k.SaPrk, k.SaTatPrk) IS DISTINCT FROM (c.SaMivne, c.SaPrk, c.SaTatPrk);\n"
            "  END IF;\n"
            "  RETURN NULL;\n"
            "END $body$").arg(levelCuts(QStringLiteral("i.Sa")), ItemUpdateUnwatched()),
        // An older database may keep the update's trigger beside a lost one.
        QStringLiteral("DROP TRIGGER IF EXISTS ctKK_LevelCodes_Update ON %1.ctKK").arg(s),
        create.arg(s, QStringLiteral("ctKK_LevelCodes"), QStringLiteral("INSERT")),
        create.arg(s, QStringLiteral("ctKK_LevelCodes_Update"), QStringLiteral("UPDATE")),
    };
    return codes + itemUpdateMarks(s);
}

// A contract version that appears, changes its key or widths, or goes
// recuts the codes of its items; only rows whose codes differ are written.
// Run from a trigger, the update stamps no item.
QStringList contractLevelCodes(const QString &s)
{
    return {
        functionHeader(s, QStringLiteral("tpr_levelcodes")) + QStringLiteral(
            "BEGIN\n"
            "  IF TG_OP = 'UPDATE' THEN\n"
            "    IF (OLD.Pr, OLD.Tpr, OLD.Num, OLD.MivneLen, OLD.PrkLen, OLD.TatPrkLen, OLD.WithPrk, OLD.WithTatPrk)\n"
            "       IS NOT DISTINCT FROM\n"
            "       (NEW.Pr, NEW.Tpr, NEW.Num, NEW.MivneLen, NEW.PrkLen, NEW.TatPrkLen, NEW.WithPrk, NEW.WithTatPrk) THEN\n"
            "      RETURN NULL;\n"
            "    END IF;\n"
            "  END IF;\n"
            "  IF TG_OP <> 'INSERT' THEN\n"
            "    UPDATE ctKK SET SaMivne = NULL, SaPrk = NULL, SaTatPrk = NULL\n"
            "     WHERE Pr = OLD.Pr AND Tpr = OLD.Tpr AND Num = OLD.Num\n"
            "       AND (SaMivne IS NOT NULL OR SaPrk IS NOT NULL OR SaTatPrk IS NOT NULL);\n"
            "  END IF;\n"
            "  IF TG_OP <> 'DELETE' THEN\n"
            "    UPDATE ctKK SET Sa = ctKK.Sa FROM Tpr t\n"
            "     WHERE t.Pr = NEW.Pr AND t.Tpr = NEW.Tpr AND t.Num = NEW.Num\n"
            "       AND ctKK.Pr = t.Pr AND ctKK.Tpr = t.Tpr AND ctKK.Num = t.Num\n"
            "       AND (ctKK.SaMivne, ctKK.SaPrk, ctKK.SaTatPrk) IS DISTINCT FROM (%1);\n"
            "  END IF;\n"
            "  RETURN NULL;\n"
            "END $body$").arg(levelCuts(QStringLiteral("ctKK.Sa"))),
        QStringLiteral("CREATE TRIGGER Tpr_LevelCodes AFTER INSERT OR DELETE OR UPDATE OF"
                       " Pr,Tpr,Num,MivneLen,PrkLen,TatPrkLen,WithPrk,WithTatPrk"
                       " ON %1.Tpr FOR EACH ROW EXECUTE FUNCTION %1.tpr_levelcodes()").arg(s),
    };
}

} // namespace

QStringList ItemLevelWidths()
{
    return {QStringLiteral("t.MivneLen"), QStringLiteral("CASE WHEN t.WithPrk=1 THEN t.PrkLen ELSE 0 END"),
            QStringLiteral("CASE WHEN t.WithTatPrk=1 THEN t.TatPrkLen ELSE 0 END")};
}

QString ItemLevelCodes(const QString &sa, const QStringList &widths)
{
    return QStringLiteral("LEFT(%1,%2),SUBSTRING(%1,%2+1,%3),SUBSTRING(%1,%2+%3+1,%4)")
        .arg(sa, widths.value(0), widths.value(1), widths.value(2));
}

QString ItemUpdateUnwatched()
{
    return QStringLiteral("TG_OP = 'UPDATE' AND current_setting('nuk.ctkk_unwatched_' || pg_trigger_depth(), true) = '1'");
}

QString ItemUpdateStamps()
{
    const QString due = QStringLiteral("COALESCE(current_setting('nuk.do_trigger', true), '') = '1'");
    return QStringLiteral("UserUpdated = CASE WHEN %1 THEN current_setting('nuk.user_name', true) ELSE ctKK.UserUpdated END,"
                          " TimeUpdated = CASE WHEN %1 THEN LOCALTIMESTAMP ELSE ctKK.TimeUpdated END")
        .arg(due);
}

QString ItemInsertStamps()
{
    return itemStampValues();
}

QString ItemLevelCodesFill(const QString &schema)
{
    return QStringLiteral("UPDATE %1.ctKK k SET (SaMivne,SaPrk,SaTatPrk) = (SELECT %2 FROM %1.Tpr t"
                          " WHERE t.Pr = k.Pr AND t.Tpr = k.Tpr AND t.Num = k.Num)")
        .arg(schema, levelCuts(QStringLiteral("k.Sa")));
}

QStringList TriggerStatements(const QString &name, const QString &schema)
{
    const QString n = name.toLower();
    if (n == QLatin1String("tr_pr_master"))
        return prMaster(schema);
    if (n == QLatin1String("tr_spkupdates_insert"))
        return spkUpdates(schema);
    if (n == QLatin1String("zudevu_ondelete"))
        return zudevuOnDelete(schema);
    if (n == QLatin1String("itemsspk_onupdatenew"))
        return priceStamp(schema, QStringLiteral("ItemsSpk"),
                          QStringLiteral("ItemsSpk.Spk = inserted.Spk AND ItemsSpk.Item = inserted.Item"));
    if (n == QLatin1String("hozcompprc_onupdatenew"))
        return priceStamp(schema, QStringLiteral("HozCompPrc"),
                          QStringLiteral("HozCompPrc.Spk = inserted.Spk AND HozCompPrc.Item = inserted.Item"
                                         " AND HozCompPrc.Tar = inserted.Tar"));
    if (n == QLatin1String("hozprprc_onupdatenew"))
        return priceStamp(schema, QStringLiteral("HozPrPrc"),
                          QStringLiteral("HozPrPrc.Spk = inserted.Spk AND HozPrPrc.Item = inserted.Item"
                                         " AND HozPrPrc.Pr = inserted.Pr AND HozPrPrc.Tar = inserted.Tar"));
    if (n == QLatin1String("ctkk_oninsertnew"))
        return itemStamp(schema, QStringLiteral("ctKK_OnInsertNew"), QStringLiteral("INSERT"),
                         QStringLiteral("UserInserted"), QStringLiteral("TimeInserted"),
                         itemStampDue(QStringLiteral("UserInserted"), QStringLiteral("TimeInserted")));
    if (n == QLatin1String("ctkk_onupdatenew"))
        return itemStamp(schema, QStringLiteral("ctKK_OnUpdateNew"), QStringLiteral("UPDATE"),
                         QStringLiteral("UserUpdated"), QStringLiteral("TimeUpdated"),
                         itemStampDue(QStringLiteral("UserUpdated"), QStringLiteral("TimeUpdated")));
    if (n == QLatin1String("ctkk_levelcodes"))
        return itemLevelCodes(schema);
    if (n == QLatin1String("tpr_levelcodes"))
        return contractLevelCodes(schema);
    return {};
}
