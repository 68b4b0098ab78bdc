// The code lists the user-field grid of attribute sets asks for by name: the condition lists
// of condition attributes ("condition" also finds "Condition") and the lists of user list
// fields; the units of dimension attributes are the list "Unit".
export const USER_FIELD_CODE_LISTS = Object.freeze([
  {
    CodeListID: 40,
    Name: "conditionList",
    Description: "Percent in Condition",
    Codes: [
      { Code: 401, Description: "Good", Weight: 50 },
      { Code: 402, Description: "Poor", Weight: 50 },
    ],
  },
  {
    CodeListID: 42,
    Name: "UserList",
    Description: "Colours",
    Codes: [
      { Code: 421, Description: "Red" },
      { Code: 422, Description: "Blue" },
    ],
  },
  {
    CodeListID: 43,
    Name: "UserList",
    Description: "Brands",
    Codes: [{ Code: 431, Description: "Acme" }],
  },
]);
