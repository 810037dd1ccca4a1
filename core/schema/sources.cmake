list(APPEND NUK_CORE_SOURCES
  schema/SchemaCatalogue.h schema/SchemaCatalogue.cpp schema/CatalogueTables.cpp
  schema/CatalogueParts.h schema/CatalogueContracts.cpp schema/CatalogueInvoices.cpp schema/CatalogueCentral.cpp
  schema/UpgradeBlockData.h schema/UpgradeBlockData.cpp
  schema/SchemaSnapshot.h schema/SchemaSnapshot.cpp
  schema/SchemaTriggers.h schema/SchemaTriggers.cpp
  schema/SchemaUpgrader.h schema/SchemaUpgrader.cpp schema/UpgradeBlocks.cpp
  schema/UpgradeDatabaseSchema.h schema/UpgradeDatabaseSchema.cpp
  schema/NewDatabase.h schema/NewDatabase.cpp
  schema/SchemaStartLock.h schema/SchemaStartLock.cpp
)
