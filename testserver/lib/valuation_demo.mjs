// The valuation of the trunk main: asset 6 ("Trunk Main 300mm") is a depreciated valuation asset
// of type 4 ("Pipe"), valued by its length in metres, with three valuation transactions.
// Constant: handlers hand out copies.

const decimal = (whole) => ({ value: { numerator: whole, signPow: 1 } });
const LAST_TRANSACTION = "2024-02-01T00:00:00Z";
const FIGURES = Object.freeze({
  Value: decimal(125000),
  AccumCapitalWorks: decimal(130000),
  AccumDepreciation: decimal(5000),
  LastTranDate: LAST_TRANSACTION,
});

// The extras of asset 6 for demo.mjs's asset(): its record, and the same figures on the entity,
// which the client reads as the asset's raw source from API 4.3.7.
export const TRUNK_MAIN_VALUATION = Object.freeze({
  record: {
    ValuationAsset: true,
    Depreciate: true,
    CanBeValuationItem: true,
    DepItem: true,
    ValItem: true,
    DimValBy: 1,
    Measurement: 1200,
    ...FIGURES,
  },
  entity: { ...FIGURES, StandRes: 10 },
});

// The extras of asset type 4 in demo.mjs's list of types; "m" is code 901 of the list "Unit".
// The type stays no valuation item of its own (new assets of it are not valued), so its
// valuation and depreciation flags are left unset.
export const PIPE_VALUATION = Object.freeze({
  Unit: 901,
  Record: { DepMethod: "AnnualCharge", DepRate: 2.5, StandRes: 10, DimValBy: 1 },
});

// The valuation transactions of asset 6, oldest first.
export const TRUNK_MAIN_TRANSACTIONS = Object.freeze([
  { id: 61, type: "Acquisition", comments: "Laid under Harbour Road" },
  { id: 62, type: "Revaluation", comments: "" },
  { id: 63, type: "Depreciation", comments: "Annual charge 2023" },
]);
