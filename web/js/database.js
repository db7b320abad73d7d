// placeholder: replaced by the data layer
